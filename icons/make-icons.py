#!/usr/bin/env python3
"""Draws the program's icon (a golden rounded square with a dark olive ring and dot) as RGBA PNGs.

Every pixel is either fully transparent (outside the rounded corners) or fully opaque, so the same
picture works as a tray icon on any panel. Run from anywhere; writes icon-256.png, 128x128.png and
32x32.png next to this script. Standard library only, and the output is byte-for-byte repeatable.
"""
import math
import os
import struct
import zlib

GOLD = (255, 206, 11)         # upper-left end of the fill
LIGHT_YELLOW = (255, 227, 46)  # lower-right end of the fill
OLIVE = (84, 70, 5)           # ring and centre dot


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def pixel(x, y, size):
    """RGBA of the pixel whose centre is at (x + 0.5, y + 0.5) on a size x size canvas."""
    u = (x + 0.5) / size
    v = (y + 0.5) / size
    radius = 0.22
    # Distance outside the rounded square (corners only; the sides touch the canvas edges).
    cx = min(max(u, radius), 1 - radius)
    cy = min(max(v, radius), 1 - radius)
    if math.hypot(u - cx, v - cy) > radius:
        return (0, 0, 0, 0)
    colour = mix(GOLD, LIGHT_YELLOW, (u + v) / 2)
    d = math.hypot(u - 0.5, v - 0.5)
    # A soft ring: olive strongest at radius 0.27, fading out over about 0.06 either side.
    ring = math.exp(-((d - 0.27) / 0.035) ** 2)
    colour = mix(colour, OLIVE, 0.85 * ring)
    if d <= 0.09:
        colour = OLIVE
    return colour + (255,)


def png(size):
    rows = bytearray()
    for y in range(size):
        rows.append(0)  # filter type: none
        for x in range(size):
            rows.extend(pixel(x, y, size))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, size in (("icon-256.png", 256), ("128x128.png", 128), ("32x32.png", 32)):
        with open(os.path.join(here, name), "wb") as out:
            out.write(png(size))


if __name__ == "__main__":
    main()
