#!/usr/bin/python3
"""Copies the version resource of a PE image (a DLL of any machine) into a
.res file, which windres then reads like any other:

    scripts/version_res.py IN.dll OUT.res
    x86_64-w64-mingw32-windres -J res -i OUT.res -O rc

The MinGW binutils read resources of x86-64 images only; the artifact check
reads the ARM64 DLL's version resource this way, with the same checks as
the x86-64 DLLs'.  Exits 1 when the image has no version resource."""

import struct
import sys

RT_VERSION = 16


def main(dll, res):
    with open(dll, "rb") as f:
        image = f.read()
    (pe,) = struct.unpack_from("<I", image, 0x3C)
    if image[pe : pe + 4] != b"PE\0\0":
        sys.exit(f"{dll}: not a PE image")
    sections, optional_size = struct.unpack_from("<H12xH", image, pe + 6)
    optional = pe + 24
    (magic,) = struct.unpack_from("<H", image, optional)
    directories = optional + (112 if magic == 0x20B else 96)
    resource_rva, _ = struct.unpack_from("<II", image, directories + 2 * 8)
    table = optional + optional_size

    def offset(rva):
        for index in range(sections):
            size, address, raw_size, raw = struct.unpack_from("<IIII", image, table + 40 * index + 8)
            if address <= rva < address + max(size, raw_size):
                return raw + rva - address
        sys.exit(f"{dll}: RVA {rva:#x} lies in no section")

    if resource_rva == 0:
        sys.exit(f"{dll}: no resources")
    base = offset(resource_rva)

    def entries(directory):
        named, numbered = struct.unpack_from("<HH", image, base + directory + 12)
        for index in range(named + numbered):
            yield struct.unpack_from("<II", image, base + directory + 16 + 8 * index)

    # Type 16, its first name, that name's first language: a data entry.
    path = []
    directory = 0
    for want in (RT_VERSION, None, None):
        for ident, target in entries(directory):
            if want is None or ident == want:
                path.append(ident & 0xFFFF)
                directory = target & 0x7FFFFFFF
                break
        else:
            sys.exit(f"{dll}: no version resource")
    data_rva, data_size = struct.unpack_from("<II", image, base + directory)
    data = image[offset(data_rva) : offset(data_rva) + data_size]

    def header(size, kind, name, language, flags):
        return struct.pack(
            "<IIHHHHIHHII", size, 32, 0xFFFF, kind, 0xFFFF, name, 0, flags, language, 0, 0
        )

    with open(res, "wb") as f:
        f.write(header(0, 0, 0, 0, 0))  # the empty entry every .res starts with
        f.write(header(len(data), RT_VERSION, path[1], path[2], 0x30))
        f.write(data + b"\0" * (-len(data) % 4))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
