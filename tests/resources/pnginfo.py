"""A small PNG reader for the icon and resource checks: chunks, header and
the RGBA pixels of 8-bit, non-interlaced RGBA images. Raises ValueError on
anything malformed."""

import struct
import zlib
from dataclasses import dataclass

SIGNATURE = b"\x89PNG\r\n\x1a\n"


@dataclass
class Header:
    width: int
    height: int
    bit_depth: int
    colour_type: int
    interlace: int


def chunks(data):
    """The (type, body) pairs of a PNG file, checked for framing and CRC."""
    if not data.startswith(SIGNATURE):
        raise ValueError("no PNG signature")
    result = []
    pos = len(SIGNATURE)
    while pos < len(data):
        if pos + 12 > len(data):
            raise ValueError(f"truncated chunk at byte {pos}")
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        end = pos + 12 + length
        if end > len(data):
            raise ValueError(f"chunk {kind!r} runs past the end")
        body = data[pos + 8:end - 4]
        if zlib.crc32(kind + body) != struct.unpack(">I", data[end - 4:end])[0]:
            raise ValueError(f"bad CRC in chunk {kind!r}")
        result.append((kind.decode("latin-1"), body))
        pos = end
    if not result or result[0][0] != "IHDR" or result[-1][0] != "IEND":
        raise ValueError("the file does not run from IHDR to IEND")
    return result


def header(data):
    kind, body = chunks(data)[0]
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
    return Header(width, height, depth, colour, interlace)


def rgba_pixels(data):
    """The pixels of an 8-bit RGBA, non-interlaced PNG as rows of (r, g, b, a)."""
    h = header(data)
    if (h.bit_depth, h.colour_type, h.interlace) != (8, 6, 0):
        raise ValueError("not an 8-bit RGBA image without interlacing")
    raw = zlib.decompress(b"".join(body for kind, body in chunks(data) if kind == "IDAT"))
    stride = h.width * 4
    if len(raw) != h.height * (stride + 1):
        raise ValueError("the image data has the wrong length")
    rows = []
    previous = bytearray(stride)
    for y in range(h.height):
        start = y * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up = previous[i]
            up_left = previous[i - 4] if i >= 4 else 0
            if kind == 0:
                predictor = 0
            elif kind == 1:
                predictor = left
            elif kind == 2:
                predictor = up
            elif kind == 3:
                predictor = (left + up) // 2
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else up_left
            else:
                raise ValueError(f"unknown filter type {kind} in row {y}")
            line[i] = (line[i] + predictor) & 0xFF
        rows.append([tuple(line[x:x + 4]) for x in range(0, stride, 4)])
        previous = line
    return rows
