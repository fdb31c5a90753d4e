#!/usr/bin/env python3
"""Writes the program's logo as a 24-bit BMP file, the bitmap resource of the
splash window: a rooted tree of four tips beside the name in block letters,
white on the splash window's blue.

    make_logo_bitmap.py OUT.bmp
"""
import struct
import sys

WIDTH, HEIGHT = 340, 120
BLUE = (0, 0, 255)
WHITE = (255, 255, 255)
PALE = (150, 190, 255)

# Block letters on a 5 x 7 grid.
LETTERS = {
    "V": ["X...X", "X...X", "X...X", "X...X", ".X.X.", ".X.X.", "..X.."],
    "O": [".XXX.", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."],
    "R": ["XXXX.", "X...X", "X...X", "XXXX.", "X.X..", "X..X.", "X...X"],
    "N": ["X...X", "XX..X", "XX..X", "X.X.X", "X..XX", "X..XX", "X...X"],
}


def main():
    pixels = [[BLUE] * WIDTH for _ in range(HEIGHT)]

    def box(x0, y0, x1, y1, colour):
        for y in range(max(y0, 0), min(y1, HEIGHT)):
            for x in range(max(x0, 0), min(x1, WIDTH)):
                pixels[y][x] = colour

    # The tree: root at the left, tips at the right; horizontal branches
    # and vertical joins, each tip ending in a square.
    t = 5  # line width
    tips = [22, 46, 74, 98]
    box(10, 58, 30, 58 + t, WHITE)                 # root branch
    box(30, 34, 30 + t, 86 + t, WHITE)             # root join
    box(30, 34, 55, 34 + t, WHITE)                 # to the pair of tips 1-2
    box(55, tips[0], 55 + t, tips[1] + t, WHITE)
    box(30, 86, 48, 86 + t, WHITE)                 # to the pair of tips 3-4
    box(48, tips[2], 48 + t, tips[3] + t, WHITE)
    for y, x0 in zip(tips, (55, 55, 48, 48)):
        box(x0, y, 88, y + t, WHITE)
        box(86, y - 3, 97, y + t + 3, PALE)

    # The name, each cell 9 pixels, with a pale shadow.
    cell, left, top = 9, 118, 28
    for shade, dx in ((PALE, 3), (WHITE, 0)):
        x = left
        for letter in "VORN":
            for row, line in enumerate(LETTERS[letter]):
                for col, c in enumerate(line):
                    if c == "X":
                        box(x + col * cell + dx, top + row * cell + dx, x + (col + 1) * cell + dx,
                            top + (row + 1) * cell + dx, shade)
            x += 5 * cell + 10

    stride = (WIDTH * 3 + 3) & ~3
    data = bytearray()
    for row in reversed(pixels):  # bottom-up
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += bytes(stride - len(line))
        data += line
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(sys.argv[1], "wb") as f:
        f.write(header + info + data)


if __name__ == "__main__":
    main()
