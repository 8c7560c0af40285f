#!/usr/bin/env python3
"""Copies a PNG file, keeping only its critical chunks.

usage: png-keep-critical.py <input.png> <output.png> <size>

The renderer adds ancillary chunks (a background colour, and other tools add
times or text) that no reader of our icons needs and that can vary from one
tool version or one run to the next. The copy keeps IHDR, PLTE, IDAT and IEND
byte for byte, so the image data stays exactly as rendered.

It also checks what every icon of ours must be: <size> by <size> pixels,
8 bits per channel RGBA, not interlaced. Anything else fails with a message.
"""

import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
CRITICAL = {b"IHDR", b"PLTE", b"IDAT", b"IEND"}


def fail(message):
    sys.exit(f"png-keep-critical: {message}")


def main():
    if len(sys.argv) != 4:
        fail("usage: png-keep-critical.py <input.png> <output.png> <size>")
    source, target, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(source, "rb") as f:
        data = f.read()
    if not data.startswith(SIGNATURE):
        fail(f"{source}: not a PNG file")

    kept = [SIGNATURE]
    pos = len(SIGNATURE)
    seen_end = False
    while pos < len(data):
        if pos + 12 > len(data):
            fail(f"{source}: truncated chunk at byte {pos}")
        (length, kind) = struct.unpack(">I4s", data[pos:pos + 8])
        end = pos + 12 + length
        if end > len(data):
            fail(f"{source}: truncated chunk {kind!r}")
        body = data[pos + 8:end - 4]
        (crc,) = struct.unpack(">I", data[end - 4:end])
        if zlib.crc32(kind + body) != crc:
            fail(f"{source}: bad CRC in chunk {kind!r}")
        if pos == len(SIGNATURE):
            if kind != b"IHDR" or length != 13:
                fail(f"{source}: the first chunk is not IHDR")
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if (width, height) != (size, size):
                fail(f"{source}: {width}x{height}, expected {size}x{size}")
            if (depth, colour, interlace) != (8, 6, 0):
                fail(f"{source}: not 8-bit RGBA without interlacing "
                     f"(depth {depth}, colour type {colour}, interlace {interlace})")
        if kind in CRITICAL:
            kept.append(data[pos:end])
        pos = end
        if kind == b"IEND":
            seen_end = True
            break
    if not seen_end:
        fail(f"{source}: no IEND chunk")

    with open(target, "wb") as f:
        f.write(b"".join(kept))


if __name__ == "__main__":
    main()
