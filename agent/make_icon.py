#!/usr/bin/env python3
"""Writes zx_agent.ico: the agent's own picture, one 32x32 image with 256 colours.

A green disc with a white "Z" and an orange reminder dot; run again after changing the drawing.
"""
import struct
import sys

SIZE = 32
palette = [(0, 0, 0)] * 256
palette[1] = (34, 120, 60)     # green disc
palette[2] = (255, 255, 255)  # the Z
palette[3] = (240, 140, 20)   # reminder dot
palette[4] = (20, 80, 40)     # disc rim

pixels = [[0] * SIZE for _ in range(SIZE)]
mask = [[1] * SIZE for _ in range(SIZE)]  # 1 = transparent


def put(x, y, c):
    if 0 <= x < SIZE and 0 <= y < SIZE:
        pixels[y][x] = c
        mask[y][x] = 0


for y in range(SIZE):
    for x in range(SIZE):
        d2 = (x - 15.5) ** 2 + (y - 15.5) ** 2
        if d2 <= 15.5 ** 2:
            put(x, y, 4 if d2 > 13.8 ** 2 else 1)
for x in range(9, 23):
    for t in range(3):
        put(x, 8 + t, 2)
        put(x, 21 + t, 2)
for i in range(11):
    for t in range(4):
        put(20 - i + t - 1, 11 + i, 2)
for y in range(SIZE):
    for x in range(SIZE):
        if (x - 25) ** 2 + (y - 6) ** 2 <= 16:
            put(x, y, 3)

header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 8, 0, SIZE * SIZE + SIZE * 4, 0, 0, 256, 0)
body = header + b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in palette)
body += b"".join(bytes(pixels[y]) for y in reversed(range(SIZE)))
for y in reversed(range(SIZE)):
    bits = 0
    for x in range(SIZE):
        bits = (bits << 1) | mask[y][x]
    body += struct.pack(">I", bits)
icon = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 8, len(body), 22) + body
with open(sys.argv[1] if len(sys.argv) > 1 else "zx_agent.ico", "wb") as f:
    f.write(icon)
