#!/usr/bin/env python3
"""Builds the icon strip from its text source (src/ui/icons/icon_strip.txt).

  make_icon_strip.py SOURCE --bmp OUT.bmp      bitmap 103: 304 x 16, 4 bits per pixel, the standard palette
  make_icon_strip.py SOURCE --cpp OUT.cpp      the same pictures as letter grids, for the terminal screens
"""
import struct
import sys

# The standard 16-colour palette in index order, and the letter of each colour in the source.
PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255),
           (0, 255, 255), (255, 255, 255)]
LETTERS = "kmgonptserlybfa."
IMAGES, SIZE = 19, 16


def read_images(path):
    images, current = [], None
    with open(path) as source:
        for number, line in enumerate(source, 1):
            line = line.rstrip("\n")
            if line.startswith("#") or not line.strip():
                continue
            if line.startswith("image "):
                current = []
                images.append(current)
                continue
            if current is None or len(line) != SIZE or any(c not in LETTERS for c in line):
                sys.exit("%s:%d: a row is 16 palette letters (%s)" % (path, number, LETTERS))
            current.append(line)
    if len(images) != IMAGES or any(len(image) != SIZE for image in images):
        sys.exit("%s: %d images of 16 rows are needed" % (path, IMAGES))
    return images


def write_bmp(images, path):
    width = IMAGES * SIZE
    row_bytes = width // 2  # 152: already a multiple of 4
    pixels = bytearray()
    for y in reversed(range(SIZE)):  # bottom-up rows
        row = "".join(image[y] for image in images)
        for x in range(0, width, 2):
            pixels.append(LETTERS.index(row[x]) << 4 | LETTERS.index(row[x + 1]))
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, SIZE, 1, 4, 0, len(pixels), 2835, 2835, 16, 16)
    assert len(pixels) == row_bytes * SIZE
    with open(path, "wb") as out:
        out.write(header + info + palette + bytes(pixels))


def write_cpp(images, path):
    with open(path, "w") as out:
        out.write("// Made by tools/make_icon_strip.py from src/ui/icons/icon_strip.txt; not edited by hand.\n")
        out.write("#include \"ui/icons/icon_grids.h\"\n\n")
        out.write("const char* const kIconGrids[kIconImageCount][kIconSize] = {\n")
        for image in images:
            out.write("    {" + ", ".join('"%s"' % row for row in image) + "},\n")
        out.write("};\n")


def main():
    if len(sys.argv) != 4 or sys.argv[2] not in ("--bmp", "--cpp"):
        sys.exit(__doc__)
    images = read_images(sys.argv[1])
    (write_bmp if sys.argv[2] == "--bmp" else write_cpp)(images, sys.argv[3])


if __name__ == "__main__":
    main()
