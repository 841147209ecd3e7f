#!/usr/bin/env python3
"""Draws the program icon and writes res/zembrul.ico (32x32 and 16x16, 32-bit
with alpha): a red and white target with an arrow cursor on its centre.

    python3 res/make_icon.py [output.ico]
    python3 res/make_icon.py --png FOLDER   the PNGs the Linux menu entry
                                            finds, one per size desktops ask for

The icon is committed; run this only to change it.
"""
import os
import struct
import sys
import zlib

RED = (214, 40, 40)
WHITE = (255, 255, 255)
BLACK = (20, 20, 20)

# Arrow cursor, tip at (0, 0), in units of a 32-pixel icon.
ARROW = [(0, 0), (0, 16), (3.8, 12.4), (6.6, 18.8), (9.2, 17.6), (6.4, 11.4), (11.4, 11.4)]
ARROW_AT = (11.5, 11.5)
TARGET_AT = (11.5, 11.5)
# (outer radius, colour), drawn outside in
RINGS = [(11.0, RED), (8.0, WHITE), (5.0, RED), (2.2, WHITE)]


def inside(poly, x, y):
    hit = False
    for (x1, y1), (x2, y2) in zip(poly, poly[1:] + poly[:1]):
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            hit = not hit
    return hit


def grow(poly, by):
    """The polygon pushed out from its centroid: the arrow's dark outline."""
    cx = sum(p[0] for p in poly) / len(poly)
    cy = sum(p[1] for p in poly) / len(poly)
    out = []
    for x, y in poly:
        dx, dy = x - cx, y - cy
        d = (dx * dx + dy * dy) ** 0.5 or 1.0
        out.append((x + dx / d * by, y + dy / d * by))
    return out


def colour_at(x, y):
    """RGBA of one point of the 32-unit drawing, or None where it is empty."""
    arrow = [(ARROW_AT[0] + px, ARROW_AT[1] + py) for px, py in ARROW]
    if inside(arrow, x, y):
        return WHITE
    if inside(grow(arrow, 1.6), x, y):
        return BLACK
    r2 = (x - TARGET_AT[0]) ** 2 + (y - TARGET_AT[1]) ** 2
    colour = None
    for radius, c in RINGS:
        if r2 <= radius * radius:
            colour = c
    return colour


def render(size, samples=4):
    """Rows top-down of (r, g, b, a), each pixel averaged over samples^2 points."""
    scale = 32.0 / size
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = n = 0
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((px + (sx + 0.5) / samples) * scale, (py + (sy + 0.5) / samples) * scale)
                    if c:
                        r, g, b, n = r + c[0], g + c[1], b + c[2], n + 1
            if n:
                row.append((r // n, g // n, b // n, 255 * n // (samples * samples)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def icon_image(rows):
    """One icon image: BITMAPINFOHEADER, BGRA rows bottom-up, then the AND mask."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    stride = (size + 31) // 32 * 4
    mask = b""
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + pixels + mask


def ico(sizes):
    images = [icon_image(render(s)) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


# The sizes of the hicolor theme that menus, panels and task switchers ask for.
PNG_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]


def png(rows):
    """An 8-bit RGBA PNG."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    size = len(rows)
    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__" and sys.argv[1:2] == ["--png"]:
    for size in PNG_SIZES:
        with open(os.path.join(sys.argv[2], "%dx%d.png" % (size, size)), "wb") as f:
            f.write(png(render(size)))
elif __name__ == "__main__":
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "zembrul.ico")
    with open(path, "wb") as f:
        f.write(ico([32, 16]))
