#!/usr/bin/env python3
"""Checks the icon files committed under app/icons.

usage: check_icons.py content <repository>
       check_icons.py reproducible <repository>

content       the committed files are what the program and the packages need:
              sizes, pixel format, nothing but image chunks, a tray glyph
              drawn in black by its alpha alone, the Windows and macOS icons
              holding the right images.
reproducible  running scripts/make-icons.sh again gives the committed bytes.
              Exits with 77 (skipped) when a tool that the script needs is
              missing.
"""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pnginfo  # noqa: E402

SKIPPED = 77
APP_SIZES = [16, 24, 32, 48, 64, 256]
# Every file that scripts/make-icons.sh makes, with the size of the PNG ones.
PNG_FILES = {
    **{f"app-{size}.png": size for size in APP_SIZES},
    "tray-icon.png": 44,
    "32x32.png": 32,
    "128x128.png": 128,
    "128x128@2x.png": 256,
}
GENERATED = sorted([*PNG_FILES, "icon.ico", "icon.icns"])

REPOSITORY = ""


def icons_dir():
    return os.path.join(REPOSITORY, "app", "icons")


def read_icon(name):
    with open(os.path.join(icons_dir(), name), "rb") as f:
        return f.read()


class CommittedIcons(unittest.TestCase):
    def test_every_png_is_8_bit_rgba_of_its_size_with_only_image_chunks(self):
        for name, size in PNG_FILES.items():
            with self.subTest(name=name):
                data = read_icon(name)
                h = pnginfo.header(data)
                self.assertEqual((h.width, h.height), (size, size))
                self.assertEqual((h.bit_depth, h.colour_type, h.interlace), (8, 6, 0))
                kinds = {kind for kind, _ in pnginfo.chunks(data)}
                self.assertEqual(kinds, {"IHDR", "IDAT", "IEND"})
                pnginfo.rgba_pixels(data)  # the image data decodes

    def test_application_icon_has_transparent_corners_and_an_opaque_middle(self):
        for size in APP_SIZES:
            with self.subTest(size=size):
                rows = pnginfo.rgba_pixels(read_icon(f"app-{size}.png"))
                last = size - 1
                # The rounded tile leaves the corner pixels (nearly, at 16 pixels
                # where the rounding is only 3 pixels wide) transparent.
                for x, y in [(0, 0), (last, 0), (0, last), (last, last)]:
                    self.assertLess(rows[y][x][3], 16, f"corner {x},{y}")
                self.assertEqual(rows[size // 2][size // 2][3], 255)

    def test_tray_glyph_is_black_drawn_by_alpha_alone(self):
        rows = pnginfo.rgba_pixels(read_icon("tray-icon.png"))
        pixels = [pixel for row in rows for pixel in row]
        coloured = [pixel for pixel in pixels if pixel[:3] != (0, 0, 0)]
        self.assertEqual(coloured, [], "every pixel is black")
        alphas = [pixel[3] for pixel in pixels]
        self.assertIn(0, alphas)
        self.assertIn(255, alphas)
        # A transparent background: the outermost ring of pixels is empty.
        ring = rows[0] + rows[-1] + [row[0] for row in rows] + [row[-1] for row in rows]
        self.assertTrue(all(pixel[3] == 0 for pixel in ring))
        # A glyph, not a speck: a fair share of the square is fully opaque.
        self.assertGreater(alphas.count(255), len(pixels) // 8)

    def test_windows_icon_holds_the_six_application_images_as_png(self):
        data = read_icon("icon.ico")
        reserved, kind, count = struct.unpack("<HHH", data[:6])
        self.assertEqual((reserved, kind, count), (0, 1, len(APP_SIZES)))
        for index, size in enumerate(APP_SIZES):
            with self.subTest(size=size):
                entry = data[6 + 16 * index:6 + 16 * (index + 1)]
                width, height, colours, _, planes, bits, length, offset = struct.unpack(
                    "<BBBBHHII", entry)
                # The icon format writes 256 as 0.
                self.assertEqual((width, height), (size % 256, size % 256))
                self.assertEqual((colours, planes, bits), (0, 1, 32))
                self.assertEqual(data[offset:offset + length], read_icon(f"app-{size}.png"))

    def test_macos_icon_holds_sizes_16_to_512(self):
        data = read_icon("icon.icns")
        magic, length = struct.unpack(">4sI", data[:8])
        self.assertEqual((magic, length), (b"icns", len(data)))
        kinds = []
        pos = 8
        while pos < len(data):
            kind, element_length = struct.unpack(">4sI", data[pos:pos + 8])
            self.assertGreater(element_length, 8)
            kinds.append(kind.decode("latin-1"))
            pos += element_length
        self.assertEqual(pos, len(data))
        # 16, 32, 48 and 128 as image plus mask; 256 and 512 as whole images.
        self.assertEqual(sorted(kinds), sorted(["is32", "s8mk", "il32", "l8mk", "ih32", "h8mk",
                                                "it32", "t8mk", "ic08", "ic09"]))


def reproducible():
    script = os.path.join(REPOSITORY, "scripts", "make-icons.sh")
    with tempfile.TemporaryDirectory(prefix="verrantel-icons-") as out:
        run = subprocess.run([script, out], capture_output=True, text=True)
        if run.returncode == SKIPPED:
            print(f"SKIPPED: make-icons.sh cannot run here: {run.stderr.strip()}")
            return SKIPPED
        if run.returncode != 0:
            print(f"make-icons.sh failed with status {run.returncode}:\n{run.stderr}")
            return 1
        made = sorted(os.listdir(out))
        if made != GENERATED:
            print(f"make-icons.sh made {made}, expected {GENERATED}")
            return 1
        stale = []
        for name in made:
            with open(os.path.join(out, name), "rb") as f:
                if f.read() != read_icon(name):
                    stale.append(name)
        if stale:
            print("these committed files differ from what make-icons.sh makes now "
                  f"(run the script and commit its output): {', '.join(stale)}")
            return 1
    print(f"make-icons.sh reproduces all {len(GENERATED)} committed files")
    return 0


def main():
    global REPOSITORY
    if len(sys.argv) != 3 or sys.argv[1] not in ("content", "reproducible"):
        sys.exit(__doc__)
    REPOSITORY = sys.argv[2]
    if sys.argv[1] == "reproducible":
        sys.exit(reproducible())
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()
