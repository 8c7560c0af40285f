#!/usr/bin/env python3
"""Compiles app/resources/verrantel.rc and checks what the program would carry.

usage: check_windows_resources.py <repository>

The script is compiled with x86_64-w64-mingw32-windres into a COFF object,
linked into a resource-only DLL with x86_64-w64-mingw32-ld, and read back
with wrestool (icoutils), the way a Windows loader finds resources: by type,
name and language. The raw bytes of each resource are then checked here:
the version block field by field, the icon group entry by entry against the
committed PNG images, the manifest element by element.

Exits with 77 (skipped) when one of the tools is missing.
"""

import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pnginfo  # noqa: E402

SKIPPED = 77
TOOLS = ["x86_64-w64-mingw32-windres", "x86_64-w64-mingw32-ld", "cpp", "wrestool"]

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
ENGLISH_US = 1033
ICON_GROUP = 32512
APP_SIZES = [16, 24, 32, 48, 64, 256]

REPOSITORY = ""
WORK = ""


def run(*command):
    result = subprocess.run(command, capture_output=True, cwd=WORK)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} failed:\n{result.stderr.decode(errors='replace')}")
    return result.stdout


def build_dll():
    resources = os.path.join(REPOSITORY, "app", "resources")
    run("x86_64-w64-mingw32-windres", "--preprocessor=cpp", f"--include-dir={resources}",
        "--input", os.path.join(resources, "verrantel.rc"), "--output-format=coff",
        "--output", "resources.o")
    # -e 0: a DLL with no entry point, nothing in it but the resources.
    run("x86_64-w64-mingw32-ld", "-shared", "-e", "0", "-o", "resources.dll", "resources.o")


def listing():
    """(type, name, language) of every resource in the DLL, as wrestool sees it."""
    entries = []
    for line in run("wrestool", "--list", "resources.dll").decode().splitlines():
        match = re.match(r"--type=(\d+) --name=(\d+) --language=(\d+) ", line)
        if not match:
            raise AssertionError(f"unexpected wrestool line: {line}")
        entries.append(tuple(int(group) for group in match.groups()))
    return entries


def resource(kind, name):
    return run("wrestool", "--extract", "--raw", f"--type={kind}", f"--name={name}",
               f"--language={ENGLISH_US}", "resources.dll")


def committed(*parts):
    with open(os.path.join(REPOSITORY, *parts), "rb") as f:
        return f.read()


def parse_version_node(data, pos):
    """One node of a version block: (key, type, value bytes, children), end."""
    length, value_length, kind = struct.unpack_from("<HHH", data, pos)
    end = pos + length
    key_end = pos + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[pos + 6:key_end].decode("utf-16-le")
    cursor = (key_end + 2 + 3) & ~3
    # Text values count 16-bit characters, binary values count bytes.
    value_bytes = value_length * 2 if kind == 1 else value_length
    value = data[cursor:cursor + value_bytes]
    cursor = (cursor + value_bytes + 3) & ~3
    children = []
    while cursor < end:
        child, child_end = parse_version_node(data, cursor)
        children.append(child)
        cursor = (child_end + 3) & ~3
    if cursor > end + 3:
        raise AssertionError(f"version node {key!r} overruns its length")
    return (key, kind, value, children), end


class CompiledResources(unittest.TestCase):
    def test_every_resource_has_its_id_and_language_1033(self):
        expected = [(RT_ICON, index, ENGLISH_US) for index in range(1, 7)]
        expected += [(RT_GROUP_ICON, ICON_GROUP, ENGLISH_US), (RT_VERSION, 1, ENGLISH_US),
                     (RT_MANIFEST, 1, ENGLISH_US)]
        self.assertEqual(sorted(listing()), sorted(expected))

    def test_version_block(self):
        data = resource(RT_VERSION, 1)
        (key, kind, fixed, children), end = parse_version_node(data, 0)
        self.assertEqual(end, len(data))
        self.assertEqual((key, kind), ("VS_VERSION_INFO", 0))

        names = ["Signature", "StrucVersion", "FileVersionMS", "FileVersionLS",
                 "ProductVersionMS", "ProductVersionLS", "FileFlagsMask", "FileFlags",
                 "FileOS", "FileType", "FileSubtype", "FileDateMS", "FileDateLS"]
        self.assertEqual(len(fixed), 4 * len(names))
        self.assertEqual(dict(zip(names, struct.unpack("<13I", fixed))), {
            "Signature": 0xFEEF04BD, "StrucVersion": 0x00010000,
            "FileVersionMS": 0x00000001, "FileVersionLS": 0x00000000,      # 0.1.0.0
            "ProductVersionMS": 0x00000001, "ProductVersionLS": 0x00000000,
            "FileFlagsMask": 0x3F, "FileFlags": 0,
            "FileOS": 0x40004, "FileType": 1, "FileSubtype": 0,            # VOS_NT_WINDOWS32, VFT_APP
            "FileDateMS": 0, "FileDateLS": 0})

        self.assertEqual([child[0] for child in children], ["StringFileInfo", "VarFileInfo"])
        string_file_info, var_file_info = children

        self.assertEqual([table[0] for table in string_file_info[3]], ["000004b0"])
        strings = []
        for name, kind, value, _ in string_file_info[3][0][3]:
            self.assertEqual(kind, 1, name)
            text = value.decode("utf-16-le")
            self.assertTrue(text.endswith("\0"), f"{name} is terminated")
            strings.append((name, text[:-1]))
        self.assertEqual(strings, [
            ("CompanyName", "verrantel"),
            ("FileDescription", "Verrantel"),
            ("FileVersion", "0.1.0"),
            ("ProductName", "Verrantel"),
            ("ProductVersion", "0.1.0"),
        ])

        translations = var_file_info[3]
        self.assertEqual([(name, kind, value) for name, kind, value, _ in translations],
                         [("Translation", 0, struct.pack("<HH", 0x0000, 0x04B0))])

    def test_icon_group_lists_the_six_png_images(self):
        group = resource(RT_GROUP_ICON, ICON_GROUP)
        reserved, kind, count = struct.unpack_from("<HHH", group, 0)
        self.assertEqual((reserved, kind, count), (0, 1, len(APP_SIZES)))
        self.assertEqual(len(group), 6 + 14 * count)
        for index, size in enumerate(APP_SIZES):
            with self.subTest(size=size):
                (width, height, colours, reserved, planes, bits, length,
                 icon_id) = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * index)
                # The group writes 256 as 0.
                self.assertEqual((width, height), (size % 256, size % 256))
                self.assertEqual((colours, reserved, planes, bits), (0, 0, 1, 32))
                self.assertEqual(icon_id, index + 1)

                image = resource(RT_ICON, icon_id)
                self.assertEqual(length, len(image))
                header = pnginfo.header(image)
                self.assertEqual((header.width, header.height), (size, size))
                self.assertEqual((header.bit_depth, header.colour_type), (8, 6))
                self.assertEqual(image, committed("app", "icons", f"app-{size}.png"))

    def test_manifest_declares_only_the_common_controls_dependency(self):
        data = resource(RT_MANIFEST, 1)
        self.assertEqual(data, committed("app", "resources", "verrantel.manifest"))

        ns = "{urn:schemas-microsoft-com:asm.v1}"
        assembly = ElementTree.fromstring(data)
        self.assertEqual(assembly.tag, f"{ns}assembly")
        self.assertEqual(assembly.attrib, {"manifestVersion": "1.0"})
        self.assertEqual([child.tag for child in assembly], [f"{ns}dependency"])
        dependency = assembly[0]
        self.assertEqual([child.tag for child in dependency], [f"{ns}dependentAssembly"])
        dependent = dependency[0]
        self.assertEqual([child.tag for child in dependent], [f"{ns}assemblyIdentity"])
        identity = dependent[0]
        self.assertEqual(len(identity), 0)
        self.assertEqual(identity.attrib, {
            "type": "win32",
            "name": "Microsoft.Windows.Common-Controls",
            "version": "6.0.0.0",
            "processorArchitecture": "*",
            "publicKeyToken": "6595b64144ccf1df",
            "language": "*",
        })


def main():
    global REPOSITORY, WORK
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    REPOSITORY = os.path.abspath(sys.argv[1])
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing:
        print(f"SKIPPED: not installed: {', '.join(missing)} (see scripts/install-deps.sh)")
        sys.exit(SKIPPED)
    with tempfile.TemporaryDirectory(prefix="verrantel-resources-") as work:
        WORK = work
        build_dll()
        result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
