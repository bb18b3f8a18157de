#!/usr/bin/env python3
"""Builds the icon strip and the program's icon from their text sources (src/ui/icons/).

  make_icon_strip.py SOURCE --bmp OUT.bmp      bitmap 103: 304 x 16, 4 bits per pixel, the standard palette
  make_icon_strip.py SOURCE --cpp OUT.cpp      the same pictures as letter grids, for the terminal screens
  make_icon_strip.py SOURCE --ico OUT.ico      the program's icon (app_icon.txt): one image per size,
                                               4 bits per pixel, '_' transparent
"""
import struct
import zlib
import sys

# The standard 16-colour palette in index order, and the letter of each colour in the source.
PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255),
           (0, 255, 255), (255, 255, 255)]
LETTERS = "kmgonptserlybfa."
IMAGES, SIZE = 19, 16


def read_grids(path, size_of, letters):
    """The images of a source: a line "image ..." (size_of tells its size) and that many rows of as many letters."""
    images, size = [], 0
    with open(path) as source:
        for number, line in enumerate(source, 1):
            line = line.rstrip("\n")
            if line.startswith("#") or not line.strip():
                continue
            if line.startswith("image "):
                size = size_of(line)
                images.append((size, []))
                continue
            if not images or len(line) != size or any(c not in letters for c in line):
                sys.exit("%s:%d: a row is %d letters of %s" % (path, number, size, letters))
            images[-1][1].append(line)
    if not images or any(len(rows) != size for size, rows in images):
        sys.exit("%s: each image needs as many rows as its size" % path)
    return images


def read_images(path):
    images = read_grids(path, lambda heading: SIZE, LETTERS)
    if len(images) != IMAGES:
        sys.exit("%s: %d images of 16 rows are needed" % (path, IMAGES))
    return [rows for _, rows in images]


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


def read_sized_images(path):
    """The images of an icon source: "image N" and N rows of N letters ('_' transparent)."""
    return read_grids(path, lambda heading: int(heading.split()[1]), LETTERS + "_")


def scaled(rows, factor):
    """The grid drawn larger, each letter a square of factor x factor pixels."""
    return ["".join(c * factor for c in row) for row in rows for _ in range(factor)]


def paletted_body(size, rows):
    """An image in 16 colours, as Windows' oldest icon readers take it."""
    def padded(row):
        return row + bytes(-len(row) % 4)
    colours, mask = bytearray(), bytearray()
    for row in reversed(rows):  # bottom-up rows
        indexes = [0 if c == "_" else LETTERS.index(c) for c in row]
        colours += padded(bytes(indexes[x] << 4 | indexes[x + 1] for x in range(0, size, 2)))
        bits = "".join("1" if c == "_" else "0" for c in row)
        mask += padded(bytes(int(bits[x:x + 8].ljust(8, "0"), 2) for x in range(0, size, 8)))
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    # The height counts the colour bitmap and the mask together.
    info = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 4, 0, len(colours) + len(mask), 0, 0, 16, 0)
    return info + palette + bytes(colours) + bytes(mask), 4


def rgba(c):
    if c == "_":
        return (0, 0, 0, 0)
    r, g, b = PALETTE[LETTERS.index(c)]
    return (r, g, b, 255)


def drawn_pin_on_map(size):
    """The program's picture drawn for a large size rather than scaled up: the map sheet with a
    river and a road, and the pin over it, their edges smoothed by 4 x 4 samples a pixel. Rows of
    (r, g, b, a), transparent around the sheet."""
    navy, white, blue, lime, black = PALETTE[4], PALETTE[15], PALETTE[12], PALETTE[10], PALETTE[0]
    red, maroon = PALETTE[9], PALETTE[1]
    u = size / 256.0

    def near_segment(x, y, a, b, width):
        (ax, ay), (bx, by) = a, b
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= (width / 2) ** 2

    def in_pin(x, y, grow):
        cx, cy, r = 156, 84, 50 + grow
        if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
            return True
        # The point below the head: a triangle whose sides leave the circle and meet at the tip.
        top, tip = 100 - grow, 200 + grow * 1.6
        if y < top or y > tip:
            return False
        half = (46 + grow) * (tip - y) / (tip - top)
        return abs(x - cx) <= half

    def sample(x, y):
        x, y = x / u, y / u
        colour = None
        if 16 <= x <= 240 and 64 <= y <= 234:
            colour = navy if (x < 23 or x > 233 or y < 71 or y > 227) else white
            if colour == white:
                if any(near_segment(x, y, a, b, 11) for a, b in (((24, 176), (112, 132)), ((112, 132), (232, 84)))):
                    colour = blue
                if any(near_segment(x, y, a, b, 12) for a, b in (((24, 226), (70, 178)), ((70, 178), (118, 150)))):
                    colour = lime
        if in_pin(x, y, 7):
            colour = black
        if in_pin(x, y, 0):
            colour = red if y < 118 else maroon
            if (x - 156) ** 2 + (y - 80) ** 2 <= 17 ** 2:
                colour = white
        return colour

    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            total, r, g, b = 0, 0, 0, 0
            for sy in range(4):
                for sx in range(4):
                    c = sample(px + (sx + 0.5) / 4, py + (sy + 0.5) / 4)
                    if c is not None:
                        total += 1
                        r, g, b = r + c[0], g + c[1], b + c[2]
            row.append((r // total, g // total, b // total, total * 255 // 16) if total else (0, 0, 0, 0))
        rows.append(row)
    return rows


def true_colour_body(size, rows):
    """An image in 32-bit colour with its alpha: a bitmap, or for 256 pixels a PNG, as Windows
    Vista and later read the large size. rows: letters, or (r, g, b, a) for each pixel."""
    if size == 256:
        raw = b"".join(b"\0" + b"".join(bytes(rgba(c) if isinstance(c, str) else c) for c in row) for row in rows)
        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
        png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
               chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
        return png, 32
    pixels = bytearray()
    for row in reversed(rows):
        for c in row:
            r, g, b, a = rgba(c)
            pixels += bytes((b, g, r, a))
    mask = bytearray()
    for row in reversed(rows):
        bits = "".join("1" if c == "_" else "0" for c in row)
        line = bytes(int(bits[x:x + 8].ljust(8, "0"), 2) for x in range(0, size, 8))
        mask += line + bytes(-len(line) % 4)
    info = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return info + bytes(pixels) + bytes(mask), 32


def write_ico(images, path):
    """The source's sizes in 16 colours, and in 32-bit colour those and 48 pixels (the 16-pixel grid
    scaled), and 256 pixels drawn for that size."""
    by_size = dict(images)
    entries = [(size, paletted_body(size, rows)) for size, rows in images]
    entries += [(size, true_colour_body(size, rows)) for size, rows in images]
    if 16 in by_size:
        entries.append((48, true_colour_body(48, scaled(by_size[16], 3))))
    if 32 in by_size:
        entries.append((256, true_colour_body(256, drawn_pin_on_map(256))))
    offset = 6 + 16 * len(entries)
    directory = struct.pack("<HHH", 0, 1, len(entries))
    for size, (body, bits) in entries:
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 16 if bits == 4 else 0, 0, 1, bits, len(body),
                                 offset)
        offset += len(body)
    with open(path, "wb") as out:
        out.write(directory + b"".join(body for _, (body, _) in entries))


def write_cpp(images, path):
    with open(path, "w") as out:
        out.write("// Made by tools/make_icon_strip.py from src/ui/icons/icon_strip.txt; not edited by hand.\n")
        out.write("#include \"ui/icons/icon_grids.h\"\n\n")
        out.write("const char* const kIconGrids[kIconImageCount][kIconSize] = {\n")
        for image in images:
            out.write("    {" + ", ".join('"%s"' % row for row in image) + "},\n")
        out.write("};\n")


def main():
    if len(sys.argv) != 4 or sys.argv[2] not in ("--bmp", "--cpp", "--ico"):
        sys.exit(__doc__)
    if sys.argv[2] == "--ico":
        write_ico(read_sized_images(sys.argv[1]), sys.argv[3])
        return
    images = read_images(sys.argv[1])
    (write_bmp if sys.argv[2] == "--bmp" else write_cpp)(images, sys.argv[3])


if __name__ == "__main__":
    main()
