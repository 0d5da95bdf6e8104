#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets that read PE images: small PE32
and PE32+ images, unsigned and signed (a certificate table with a fake
PKCS#7 blob, of which only the DER header is read), some configured.

place_trailer_fuzzer: each input is a trailer payload, the fuzzer's field
separator, the image, and one byte that picks the trailer's form and whether
a configuration key's signature block follows it.
launcher_image_fuzzer: each input is a whole launcher file, configured in
front of its certificate table, in it, after it, or key-signed (with a
stand-in signature, which that target accepts when its first byte is odd).

    python3 fuzz/make_pe_seeds.py   # rewrites both corpus directories
"""
import pathlib
import struct

PE_HEADER = 0x80
OPTIONAL_HEADER = PE_HEADER + 4 + 20
SECTION_DATA = 0x200
SECTION_SIZE = 0x40


def unsigned_image(pe32_plus, checksum=0x1234):
    optional_size = 240 if pe32_plus else 224
    directory_count = OPTIONAL_HEADER + (108 if pe32_plus else 92)
    image = bytearray(SECTION_DATA + SECTION_SIZE)
    image[0:2] = b"MZ"
    struct.pack_into("<I", image, 0x3C, PE_HEADER)
    image[PE_HEADER:PE_HEADER + 4] = b"PE\0\0"
    struct.pack_into("<HH", image, PE_HEADER + 4, 0x8664, 1)
    struct.pack_into("<H", image, PE_HEADER + 4 + 16, optional_size)
    struct.pack_into("<H", image, OPTIONAL_HEADER, 0x20B if pe32_plus else 0x10B)
    struct.pack_into("<I", image, OPTIONAL_HEADER + 64, checksum)
    struct.pack_into("<I", image, directory_count, 16)
    section = OPTIONAL_HEADER + optional_size
    image[section:section + 5] = b".text"
    struct.pack_into("<II", image, section + 16, SECTION_SIZE, SECTION_DATA)
    for i in range(SECTION_SIZE):
        image[SECTION_DATA + i] = (i * 37 + 11) & 0xFF
    return image, directory_count + 4 + 4 * 8


def signed(pe32_plus, signature_size=40, checksum=0x1234, configuration=b""):
    image, security_entry = unsigned_image(pe32_plus, checksum)
    image += configuration + bytes(-len(configuration) % 8)
    entry = bytearray(8) + bytes([0x30, signature_size]) + bytes(
        0xA0 + i % 31 for i in range(signature_size))
    entry += bytes(-len(entry) % 8)
    struct.pack_into("<IHH", entry, 0, len(entry), 0x0200, 0x0002)
    table = len(image)
    image += entry
    struct.pack_into("<II", image, security_entry, table, len(entry))
    return image


def trailer(payload, magic):
    return payload + struct.pack("<I", len(payload)) + magic


def key_signed(trailer_bytes, verifies=True):
    signature = bytes([0x01 if verifies else 0x02]) + bytes(63)
    return trailer_bytes + signature + b"DROVANIX_SIGNED_V1"


def in_table(signed_image, configuration):
    image = bytearray(signed_image) + configuration
    _, security_entry = unsigned_image(True)
    table = struct.unpack_from("<I", image, security_entry)[0]
    struct.pack_into("<I", image, security_entry + 4, len(image) - table)
    return image


def seed(payload, image, v2, key_signed_form=False):
    form = (1 if v2 else 0) | (2 if key_signed_form else 0)
    return payload + b"\\|" + bytes(image) + bytes([form])


def main():
    corpus = pathlib.Path(__file__).resolve().parent / "corpus" / "place_trailer_fuzzer"
    corpus.mkdir(parents=True, exist_ok=True)
    name = b"rustdesk-qs-licensed-abc.exe"
    configured = unsigned_image(True)[0] + trailer(b"rustdesk-qs-licensed-old.exe",
                                                   b"DROVANIX_CONFIG_V1")
    seeds = {
        "unsigned_pe32_plus": seed(name, unsigned_image(True)[0], False),
        "unsigned_pe32": seed(b'{"mode":"managed"}', unsigned_image(False)[0], True),
        "unsigned_configured": seed(name, configured, False),
        "signed_pe32_plus": seed(name, signed(True), False),
        "signed_pe32_no_checksum": seed(b'{"mode":"credentials"}', signed(False, 77, 0), True),
        "signed_appended_trailer": seed(name, signed(True) + trailer(b"x", b"DROVANIX_CONFIG_V2"),
                                        False),
        "unsigned_key_signed": seed(name, unsigned_image(True)[0] + key_signed(
            trailer(b"rustdesk-qs-licensed-old.exe", b"DROVANIX_CONFIG_V1")), False, True),
        "signed_key_signed_appended": seed(b'{"mode":"managed"}', signed(True) + key_signed(
            trailer(b"y", b"DROVANIX_CONFIG_V1")), True, True),
    }
    for file_name, content in seeds.items():
        (corpus / file_name).write_bytes(content)

    corpus = corpus.parent / "launcher_image_fuzzer"
    corpus.mkdir(parents=True, exist_ok=True)
    v1 = trailer(name, b"DROVANIX_CONFIG_V1")
    v2 = trailer(b'{"mode":"managed"}', b"DROVANIX_CONFIG_V2")
    signed_in = signed(True, configuration=v1)
    launchers = {
        "unsigned_plain": unsigned_image(True)[0] + v1,
        "unsigned_key_signed": unsigned_image(False)[0] + key_signed(v2),
        "signed_in": signed_in,
        "signed_in_key_signed": signed(True, configuration=key_signed(v2, False)),
        "signed_in_plain_in_table": in_table(signed_in, v2),
        "signed_in_plain_after_table": signed_in + v2,
        "key_signed_in_table": in_table(signed(True), key_signed(v1)),
        "badly_key_signed_in_table": in_table(signed(True), key_signed(v1, False)),
        "table_past_the_end": in_table(signed(True), b"")[:-8],
        "not_an_image": b"MZ" + bytes(100) + v1,
    }
    for file_name, content in launchers.items():
        (corpus / file_name).write_bytes(bytes(content))


if __name__ == "__main__":
    main()
