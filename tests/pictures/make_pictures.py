#!/usr/bin/env python3
"""Makes the photo fixtures in a folder, at test time, with ImageMagick's convert:
one 24 x 16 picture of six 8 x 8 blocks (every block its own colour, so a flip, a turn
or a swapped channel shows) in each format and variant the opener reads, plus damaged
files. tests/pictures/picture_fixtures.h describes the same pixels to the tests."""

import os
import struct
import subprocess
import sys
import zlib

WIDTH, HEIGHT = 24, 16
# The blocks, left to right, top row first, as red, green, blue.
BLOCKS = [(255, 0, 0), (0, 255, 0), (0, 0, 255),
          (255, 255, 0), (0, 255, 255), (255, 0, 255)]
GRAY_BLOCKS = [0, 60, 120, 180, 220, 255]


def block_of(x, y):
    return (y // 8) * 3 + x // 8


def colour(x, y):
    return BLOCKS[block_of(x, y)]


def gray(x, y):
    return GRAY_BLOCKS[block_of(x, y)]


def alpha(x, y):
    return (x * 11 + y * 3) % 256


def stored_position(x, y, w, h, orientation):
    """The upright place of stored pixel (x, y) (EXIF orientation), as the opener maps it."""
    return {
        1: (x, y), 2: (w - 1 - x, y), 3: (w - 1 - x, h - 1 - y), 4: (x, h - 1 - y),
        5: (y, x), 6: (h - 1 - y, x), 7: (h - 1 - y, w - 1 - x), 8: (y, w - 1 - x),
    }[orientation]


def convert(*args):
    subprocess.run(["convert", *args], check=True)


def write_raw(path, data):
    with open(path, "wb") as f:
        f.write(bytes(data))


def exif_app1(orientation):
    """An APP1 segment with a little-endian Exif block whose IFD0 holds Orientation."""
    tiff = b"II*\x00" + struct.pack("<I", 8) + struct.pack("<H", 1)
    tiff += struct.pack("<HHIHH", 0x0112, 3, 1, orientation, 0) + struct.pack("<I", 0)
    payload = b"Exif\x00\x00" + tiff
    return b"\xff\xe1" + struct.pack(">H", len(payload) + 2) + payload


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def main(out):
    os.makedirs(out, exist_ok=True)
    p = lambda name: os.path.join(out, name)
    rgb = [c for y in range(HEIGHT) for x in range(WIDTH) for c in colour(x, y)]
    write_raw(p("base.rgb"), rgb)
    convert("-size", f"{WIDTH}x{HEIGHT}", "-depth", "8", "rgb:" + p("base.rgb"), "PNG24:" + p("colour.png"))
    convert(p("colour.png"), "PNG8:" + p("palette.png"))
    convert(p("colour.png"), "-depth", "16", "PNG48:" + p("deep16.png"))
    convert(p("colour.png"), "-quality", "100", "-sampling-factor", "1x1", p("colour.jpg"))
    convert(p("colour.png"), "-quality", "100", "-sampling-factor", "1x1", "-interlace", "Plane",
            p("progressive.jpg"))
    convert(p("colour.png"), "-colorspace", "CMYK", "-quality", "100", "-sampling-factor", "1x1", p("cmyk.jpg"))
    convert(p("colour.png"), p("colour.gif"))
    convert(p("colour.png"), "-negate", p("negated.png"))
    convert(p("colour.png"), p("negated.png"), "-loop", "0", p("animated.gif"))
    convert(p("colour.png"), "-compress", "None", p("colour.tif"))
    convert(p("colour.png"), p("negated.png"), "-compress", "None", p("pages.tif"))
    # BMPs our own reader refuses: ImageMagick's default 124-byte header, 32 bits, RLE.
    convert(p("colour.png"), p("header124.bmp"))
    convert(p("colour.png"), "-define", "bmp:format=bmp4", "-type", "TrueColorAlpha", p("bits32.bmp"))
    convert(p("colour.png"), "-type", "Palette", "-compress", "RLE", "BMP3:" + p("rle8.bmp"))

    gray_bytes = [gray(x, y) for y in range(HEIGHT) for x in range(WIDTH)]
    write_raw(p("gray.raw"), gray_bytes)
    convert("-size", f"{WIDTH}x{HEIGHT}", "-depth", "8", "gray:" + p("gray.raw"), p("gray.png"))
    convert("-size", f"{WIDTH}x{HEIGHT}", "-depth", "8", "gray:" + p("gray.raw"), "-quality", "100", p("gray.jpg"))
    # Two-level: black blocks and white ones, as a 1-bit PNG.
    bilevel = [0 if gray(x, y) < 128 else 255 for y in range(HEIGHT) for x in range(WIDTH)]
    write_raw(p("bilevel.raw"), bilevel)
    convert("-size", f"{WIDTH}x{HEIGHT}", "-depth", "8", "gray:" + p("bilevel.raw"), "-depth", "1",
            "PNG:" + p("bilevel.png"))

    rgba = [c for y in range(HEIGHT) for x in range(WIDTH) for c in (*colour(x, y), alpha(x, y))]
    write_raw(p("alpha.rgba"), rgba)
    convert("-size", f"{WIDTH}x{HEIGHT}", "-depth", "8", "rgba:" + p("alpha.rgba"), "PNG32:" + p("alpha.png"))

    # The EXIF orientations: the stored pixels are the upright picture taken back through
    # the orientation, so that every file shows the same upright picture.
    for orientation in range(1, 9):
        w, h = (HEIGHT, WIDTH) if orientation >= 5 else (WIDTH, HEIGHT)
        stored = []
        for y in range(h):
            for x in range(w):
                ux, uy = stored_position(x, y, w, h, orientation)
                stored.extend(colour(ux, uy))
        raw = p(f"orient{orientation}.rgb")
        write_raw(raw, stored)
        plain = p(f"orient{orientation}-plain.jpg")
        convert("-size", f"{w}x{h}", "-depth", "8", "rgb:" + raw, "-quality", "100", "-sampling-factor", "1x1",
                "-strip", plain)
        with open(plain, "rb") as f:
            jpeg = f.read()
        with open(p(f"orient{orientation}.jpg"), "wb") as f:
            f.write(jpeg[:2] + exif_app1(orientation) + jpeg[2:])
        os.remove(plain)
        os.remove(raw)

    # 23 pixels wide (its last block 7): rows of 69 colour bytes or 23 gray ones, which a
    # decoder pads to its own row stride.
    odd = WIDTH - 1
    write_raw(p("odd.rgb"), [c for y in range(HEIGHT) for x in range(odd) for c in colour(x, y)])
    convert("-size", f"{odd}x{HEIGHT}", "-depth", "8", "rgb:" + p("odd.rgb"), "PNG24:" + p("odd-colour.png"))
    convert(p("odd-colour.png"), "-quality", "100", "-sampling-factor", "1x1", p("odd-colour.jpg"))
    convert(p("odd-colour.png"), "-compress", "None", p("odd-colour.tif"))
    write_raw(p("odd.gray"), [gray(x, y) for y in range(HEIGHT) for x in range(odd)])
    convert("-size", f"{odd}x{HEIGHT}", "-depth", "8", "gray:" + p("odd.gray"), p("odd-gray.png"))
    convert("-size", f"{odd}x{HEIGHT}", "-depth", "8", "gray:" + p("odd.gray"), "-quality", "100",
            p("odd-gray.jpg"))
    for name in ("odd.rgb", "odd.gray"):
        os.remove(p(name))

    # A photo-sized picture (ImageMagick's built-in 640 x 480 logo) for the programs.
    convert("logo:", "-quality", "90", p("photo.jpg"))
    convert("logo:", p("photo.png"))

    # Damaged files.
    for name in ("colour.png", "colour.jpg"):
        with open(p(name), "rb") as f:
            data = f.read()
        stem, ext = os.path.splitext(name)
        with open(p(f"{stem}-cut{ext}"), "wb") as f:
            f.write(data[: len(data) // 2])
    with open(p("colour.png"), "rb") as f:
        data = bytearray(f.read())
    idat = data.find(b"IDAT")
    for i in range(idat + 6, min(idat + 30, len(data) - 12)):
        data[i] ^= 0x5A
    with open(p("colour-corrupt.png"), "wb") as f:
        f.write(data)
    # A header that asks for 100000 x 100000 pixels, with a few bytes of picture data.
    huge = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 100000, 100000, 8, 2, 0, 0, 0))
    huge += png_chunk(b"IDAT", zlib.compress(b"\x00" * 64)) + png_chunk(b"IEND", b"")
    with open(p("huge-header.png"), "wb") as f:
        f.write(huge)
    with open(p("not-a-picture.png"), "wb") as f:
        f.write(b"this is plain text, not a picture\n")
    for name in ("base.rgb", "gray.raw", "bilevel.raw", "alpha.rgba"):
        os.remove(p(name))


if __name__ == "__main__":
    main(sys.argv[1])
