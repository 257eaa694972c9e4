#!/usr/bin/env python3
"""Draws MAINICON.ico: one 32x32 image in 16 colours, a printer with a red cross."""
import struct, sys

# The standard 16-colour palette (index: colour).
PALETTE = [(0,0,0),(128,0,0),(0,128,0),(128,128,0),(0,0,128),(128,0,128),(0,128,128),(192,192,192),
           (128,128,128),(255,0,0),(0,255,0),(255,255,0),(0,0,255),(255,0,255),(0,255,255),(255,255,255)]
BLACK, GREY, SILVER, RED, WHITE = 0, 8, 7, 9, 15

pixels = [[None] * 32 for _ in range(32)]  # None: transparent

def rect(x0, y0, x1, y1, c):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            pixels[y][x] = c

rect(9, 3, 22, 12, WHITE)            # paper
rect(3, 11, 28, 23, BLACK)           # printer body outline
rect(4, 12, 27, 22, SILVER)
rect(7, 21, 24, 27, BLACK)           # output tray
rect(8, 22, 23, 26, WHITE)
rect(22, 14, 25, 15, GREY)           # button
for i in range(12):                  # the cross
    for d in (0, 1):
        pixels[14 + i][16 + i + d - 6] = RED
        pixels[14 + i][27 - i + d - 6] = RED

xor = bytearray()
andmask = bytearray()
for y in range(31, -1, -1):          # bottom-up rows
    row = pixels[y]
    for x in range(0, 32, 2):
        a, b = row[x] or 0, row[x + 1] or 0
        xor.append((a << 4) | b)
    bits = 0
    for x in range(32):
        bits = (bits << 1) | (1 if row[x] is None else 0)
    andmask += struct.pack('>I', bits)

header = struct.pack('<IiiHHIIiiII', 40, 32, 64, 1, 4, 0, len(xor) + len(andmask), 0, 0, 16, 0)
palette = b''.join(struct.pack('BBBB', b, g, r, 0) for r, g, b in PALETTE)
image = header + palette + xor + andmask
icon = struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', 32, 32, 16, 0, 1, 4, len(image), 22) + image
open(sys.argv[1] if len(sys.argv) > 1 else 'MAINICON.ico', 'wb').write(icon)
