#!/usr/bin/env python3
"""Checks that a PE image is laid out as the format asks, section by section.

    pe_sections_test.py IMAGE...

For every section: its file offset and SizeOfRawData are multiples of
FileAlignment, its address a multiple of SectionAlignment, its raw data lies
inside the file, after the headers and after the section before it, and its
addresses follow the section before it without overlap. SizeOfHeaders is a
multiple of FileAlignment and SizeOfImage of SectionAlignment. Tools that
hash an image section by section (as Authenticode does) read SizeOfRawData
bytes of each; a size that the alignment does not divide gives them another
digest than the signing tool's. Prints one line per problem and exits 1 if
there is any.
"""
import struct
import sys


def problems_of(image):
    if image[:2] != b"MZ":
        return ["no DOS header"]
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        return ["no PE signature"]
    section_count, = struct.unpack_from("<H", image, pe + 6)
    optional_size, = struct.unpack_from("<H", image, pe + 20)
    optional = pe + 24
    section_alignment, file_alignment = struct.unpack_from("<II", image, optional + 32)
    image_size, headers_size = struct.unpack_from("<II", image, optional + 56)

    problems = []
    if headers_size % file_alignment:
        problems.append(f"SizeOfHeaders {headers_size:#x} is not a multiple of FileAlignment {file_alignment:#x}")
    if image_size % section_alignment:
        problems.append(f"SizeOfImage {image_size:#x} is not a multiple of SectionAlignment {section_alignment:#x}")

    raw_end = headers_size
    virtual_end = 0
    table = optional + optional_size
    for index in range(section_count):
        name, virtual_size, address, raw_size, raw_offset = struct.unpack_from(
            "<8sIIII", image, table + 40 * index)
        name = name.rstrip(b"\0").decode("ascii", "replace")

        def problem(text):
            problems.append(f"section {name}: {text}")

        if raw_size % file_alignment:
            problem(f"SizeOfRawData {raw_size:#x} is not a multiple of FileAlignment {file_alignment:#x}")
        if raw_offset % file_alignment:
            problem(f"PointerToRawData {raw_offset:#x} is not a multiple of FileAlignment {file_alignment:#x}")
        if address % section_alignment:
            problem(f"VirtualAddress {address:#x} is not a multiple of SectionAlignment {section_alignment:#x}")
        if address < virtual_end:
            problem(f"VirtualAddress {address:#x} overlaps the section before, which ends at {virtual_end:#x}")
        virtual_end = address + max(virtual_size, raw_size)
        if raw_size:
            if raw_offset < raw_end:
                problem(f"raw data at {raw_offset:#x} overlaps what ends at {raw_end:#x}")
            if raw_offset + raw_size > len(image):
                problem(f"raw data {raw_offset:#x}+{raw_size:#x} runs past the end of the file ({len(image):#x})")
            raw_end = raw_offset + raw_size
    if virtual_end > image_size:
        problems.append(f"SizeOfImage {image_size:#x} ends before the last section ({virtual_end:#x})")
    return problems


def main(paths):
    if not paths:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    failed = False
    for path in paths:
        with open(path, "rb") as file:
            problems = problems_of(file.read())
        for problem in problems:
            print(f"FAIL: {path}: {problem}")
        if not problems:
            print(f"ok: {path}: every section is aligned and in place")
        failed = failed or bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
