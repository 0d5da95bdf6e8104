#!/usr/bin/env python3
"""Draws the launcher's icon: a blue rounded square with a white "D".

Writes launcher/launcher.ico with nine 32-bit images (256, 128, 64, 48, 40,
32, 24, 20 and 16 pixels square). Every image is PNG-compressed, which
Windows reads at any size from Vista on: as plain bitmaps the nine images
took about 115 KB of the launcher, as PNG about 12 KB. Only the standard
library is used, so the artwork can be rebuilt anywhere:
python3 scripts/make_icon.py
"""

import pathlib
import struct
import sys
import zlib

SIZES = (256, 128, 64, 48, 40, 32, 24, 20, 16)

# Each pixel is the average of SUPERSAMPLE x SUPERSAMPLE samples, which
# smooths the edges of the shapes at every size.
SUPERSAMPLE = 4

TOP_BLUE = (0x2F, 0x80, 0xED)
BOTTOM_BLUE = (0x16, 0x4F, 0xB5)
WHITE = (0xFF, 0xFF, 0xFF)

# The shapes in unit coordinates: (0, 0) top left, (1, 1) bottom right.
MARGIN = 0.04
CORNER_RADIUS = 0.20


def in_rounded_square(x, y):
    low, high = MARGIN, 1.0 - MARGIN
    if not (low <= x <= high and low <= y <= high):
        return False
    cx = min(max(x, low + CORNER_RADIUS), high - CORNER_RADIUS)
    cy = min(max(y, low + CORNER_RADIUS), high - CORNER_RADIUS)
    return (x - cx) ** 2 + (y - cy) ** 2 <= CORNER_RADIUS ** 2


def in_d_shape(x, y, left, top, bottom, stem, radius_x):
    """A straight stem `stem` wide, closed on the right by a half ellipse."""
    centre_x = left + stem
    if not (top <= y <= bottom) or x < left:
        return False
    if x <= centre_x:
        return True
    radius_y = (bottom - top) / 2.0
    centre_y = (top + bottom) / 2.0
    return ((x - centre_x) / radius_x) ** 2 + ((y - centre_y) / radius_y) ** 2 <= 1.0


def in_letter_d(x, y):
    outer = in_d_shape(x, y, left=0.28, top=0.22, bottom=0.78, stem=0.20, radius_x=0.26)
    counter = in_d_shape(x, y, left=0.40, top=0.34, bottom=0.66, stem=0.08, radius_x=0.14)
    return outer and not counter


def pixel(px, py, size):
    """The colour of one pixel as (red, green, blue, alpha)."""
    covered = 0
    letter = 0
    for sy in range(SUPERSAMPLE):
        for sx in range(SUPERSAMPLE):
            x = (px + (sx + 0.5) / SUPERSAMPLE) / size
            y = (py + (sy + 0.5) / SUPERSAMPLE) / size
            if in_rounded_square(x, y):
                covered += 1
                if in_letter_d(x, y):
                    letter += 1
    if covered == 0:
        return (0, 0, 0, 0)
    t = py / max(size - 1, 1)
    blue = [round(a + (b - a) * t) for a, b in zip(TOP_BLUE, BOTTOM_BLUE)]
    share = letter / covered
    colour = [round(b + (w - b) * share) for b, w in zip(blue, WHITE)]
    alpha = round(255 * covered / SUPERSAMPLE ** 2)
    return (colour[0], colour[1], colour[2], alpha)


def render(size):
    """Rows of RGBA pixels, top row first."""
    return [[pixel(x, y, size) for x in range(size)] for y in range(size)]


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def icon(images):
    """The ICO container: a directory of entries, then the images."""
    offset = 6 + 16 * len(images)
    directory = struct.pack("<HHH", 0, 1, len(images))
    data = b""
    for size, image in images:
        dimension = 0 if size >= 256 else size  # 0 stands for 256
        directory += struct.pack("<BBBBHHII", dimension, dimension, 0, 0, 1, 32,
                                 len(image), offset + len(data))
        data += image
    return directory + data


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    target = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / "launcher" / "launcher.ico"
    images = []
    for size in SIZES:
        images.append((size, png(size, render(size))))
    target.write_bytes(icon(images))
    print(f"wrote {target} ({target.stat().st_size} bytes)")


if __name__ == "__main__":
    main()
