#!/usr/bin/env python3
"""Makes the decoders' fault fixtures in a folder, at test time: hostile and unusual
files (a cut arithmetic-coded JPEG, size bombs, a text-chunk storm, cut files of each
format, a GIF frame smaller than its screen, a GIF with no colour table, GIFs with a frame's own table and
interlaced rows, TIFF alpha and
orientations, odd EXIF placements) and WebP, HEIC and AVIF files with ImageMagick's own
decode of each beside them (as .rgb) for comparison. The 24 x 16 six-block picture is
the one tests/image/make_pictures.py makes."""

import os
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "image"))
import make_pictures as pictures  # noqa: E402

W, H = pictures.WIDTH, pictures.HEIGHT


def run(*args, **kw):
    subprocess.run(list(args), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def write(path, data):
    with open(path, "wb") as f:
        f.write(bytes(data))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def chunk(kind, data):
    return pictures.png_chunk(kind, data)


def png(width, height, depth, colour_type, payload, extra=b""):
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0))
            + extra + chunk(b"IDAT", zlib.compress(payload)) + chunk(b"IEND", b""))


def segments(jpeg):
    """A JPEG's segments before its first scan: (marker, whole segment bytes), and the rest."""
    at, out = 2, []
    while True:
        marker = jpeg[at + 1]
        length = struct.unpack(">H", jpeg[at + 2:at + 4])[0]
        out.append((marker, jpeg[at:at + 2 + length]))
        at += 2 + length
        if marker == 0xDA:
            return out, jpeg[at:]


def exif(orientation, count=1):
    """An APP1 Exif segment whose IFD0 holds one Orientation entry and claims count."""
    tiff = b"II*\x00" + struct.pack("<I", 8) + struct.pack("<H", count)
    tiff += struct.pack("<HHIHH", 0x0112, 3, 1, orientation, 0) + struct.pack("<I", 0)
    payload = b"Exif\x00\x00" + tiff
    return b"\xff\xe1" + struct.pack(">H", len(payload) + 2) + payload


# The colours of the 4 x 8 GIFs' rows: row r is entry r of the table, the global one or
# the frame's own. codec_test.cpp holds the same two tables.
GIF_GLOBAL = [(r * 30, 255 - r * 30, 0) for r in range(8)]
GIF_LOCAL = [(0, r * 30, 200 - r * 20) for r in range(8)]


def gif_rows(local, interlaced, global_table=True):
    """A 4 x 8 GIF whose row r is colour r: with a table of its own beside the global one
    or alone (local), or stored in interlace order (rows 0, 4, 2, 6, 1, 3, 5, 7)."""
    def table(colours):
        return b"".join(bytes(c) for c in colours)
    body = b"GIF89a" + struct.pack("<HHBBB", 4, 8, 0x80 | 2 if global_table else 0, 0, 0)
    if global_table:
        body += table(GIF_GLOBAL)
    flags = (0x80 | 2 if local else 0) | (0x40 if interlaced else 0)
    body += b"\x2c" + struct.pack("<HHHHB", 0, 0, 4, 8, flags)
    if local:
        body += table(GIF_LOCAL)
    order = [0, 4, 2, 6, 1, 3, 5, 7] if interlaced else list(range(8))
    indices = [row for row in order for _ in range(4)]
    # LZW with 3-bit pixels: 4-bit codes, a clear code (8) before every two pixels so
    # that the code size never grows, then the end code (9).
    codes = []
    for i in range(0, len(indices), 2):
        codes += [8] + indices[i:i + 2]
    codes.append(9)
    bits = nbits = 0
    out = bytearray()
    for code in codes:
        bits |= code << nbits
        nbits += 4
        while nbits >= 8:
            out.append(bits & 255)
            bits >>= 8
            nbits -= 8
    if nbits:
        out.append(bits & 255)
    data = b"\x03"
    for i in range(0, len(out), 255):
        data += bytes([len(out[i:i + 255])]) + out[i:i + 255]
    return body + data + b"\x00\x3b"


def main(out):
    os.makedirs(out, exist_ok=True)
    p = lambda name: os.path.join(out, name)
    rgb = bytes(c for y in range(H) for x in range(W) for c in pictures.colour(x, y))
    write(p("base.rgb"), rgb)
    raw = ["-size", f"{W}x{H}", "-depth", "8", "rgb:" + p("base.rgb")]
    run("convert", *raw, "PNG24:" + p("colour.png"))
    run("convert", *raw, "-quality", "100", "-sampling-factor", "1x1", p("colour.jpg"))

    # The endless loop: an arithmetic-coded JPEG cut right after its scan header.
    run("convert", "logo:", "-quality", "90", p("photo.jpg"))
    run("jpegtran", "-arithmetic", "-outfile", p("arith.jpg"), p("photo.jpg"))
    data = read(p("arith.jpg"))
    head, _ = segments(data)
    write(p("arith-cut.jpg"), data[:sum(len(s) for _, s in head) + 2])
    # Cut at a quarter, half and three quarters, plain and progressive.
    run("convert", "logo:", "-quality", "90", "-interlace", "Plane", p("photo-progressive.jpg"))
    for stem in ("photo", "photo-progressive"):
        data = read(p(stem + ".jpg"))
        for quarter in (1, 2, 3):
            write(p(f"{stem}-cut{quarter}.jpg"), data[: len(data) * quarter // 4])

    # Size bombs: 69-byte PNGs claiming 20000 x 20000 (fits, its data runs out at once)
    # and 26754 x 26754 (over the limit), and a gray one whose colour size would not fit.
    write(p("bomb-20000.png"), png(20000, 20000, 8, 2, b"\x00" * 16))
    write(p("bomb-26754.png"), png(26754, 26754, 8, 2, b"\x00" * 16))
    write(p("bomb-30000.png"), png(30000, 30000, 8, 2, b"\x00" * 16))
    write(p("bomb-gray-46340.png"), png(46340, 46340, 8, 0, b"\x00" * 16))
    # A 12-megapixel photo as JPEG and PNG, for the memory peak.
    run("convert", "logo:", "-resize", "4000x3000!", "-quality", "90", p("big.jpg"))
    run("convert", p("big.jpg"), "-define", "png:compression-level=1", p("big.png"))
    # A progressive 4:4:4 JPEG of 4000 x 3600: libjpeg holds all its coefficients (6
    # bytes a pixel), more than a quarter of the picture plus 64 MiB.
    run("convert", "-size", "4000x3600", "gradient:red-blue", "-quality", "90", "-sampling-factor", "1x1", "-interlace",
        "Plane", p("progressive-444.jpg"))
    # A small progressive JPEG whose last scan (a refinement) is repeated to 1,100 scans.
    run("convert", "-size", "16x16", "gradient:red-blue", "-interlace", "Plane", p("scan-base.jpg"))
    data = read(p("scan-base.jpg"))
    os.remove(p("scan-base.jpg"))
    last = data.rfind(b"\xff\xda")
    scans = data.count(b"\xff\xda")
    write(p("scan-storm.jpg"), data[:last] + data[last:-2] * (1100 - scans + 1) + b"\xff\xd9")
    # 2,000 compressed text chunks of a megabyte each around a 96 x 64 picture.
    text = b"Comment\x00\x00" + zlib.compress(b"a" * (1 << 20), 9)
    storm = b"".join(chunk(b"zTXt", text) for _ in range(2000))
    rows = b"".join(b"\x00" + bytes(c for x in range(96) for c in (x * 2, y * 4, 128)) for y in range(64))
    write(p("text-storm.png"), png(96, 64, 8, 2, rows, storm))
    # A PNG whose picture data stops short, with its end chunk after it.
    good = read(p("colour.png"))
    idat = good.find(b"IDAT") - 4
    length = struct.unpack(">I", good[idat:idat + 4])[0]
    short = good[idat + 8:idat + 8 + length // 2]
    write(p("short-idat.png"), good[:idat] + chunk(b"IDAT", short) + chunk(b"IEND", b""))
    # One with every byte of its picture but cut before its end chunk.
    assert good.endswith(chunk(b"IEND", b""))
    write(p("no-iend.png"), good[:-12])

    # GIFs: a 26000 x 26000 screen holding a 1 x 1 frame; a 24 x 16 screen with an
    # 8 x 4 frame at (5, 3); one with no colour table at all (62 bytes).
    def gif(screen_w, screen_h, left, top, fw, fh, table=True):
        flags = 0x80 if table else 0x00
        body = b"GIF89a" + struct.pack("<HHBBB", screen_w, screen_h, flags, 0, 0)
        if table:
            body += bytes([255, 0, 0, 0, 0, 255])  # two colours: red, blue
        body += b"\x2c" + struct.pack("<HHHHB", left, top, fw, fh, 0)
        # LZW, 2-bit codes: clear, then index 1 for every pixel, end.
        pixels = fw * fh
        codes = [4] + [1] * pixels + [5]
        bits, nbits, out_bytes, size, next_code = 0, 0, bytearray(), 3, 6
        for i, code in enumerate(codes):
            bits |= code << nbits
            nbits += size
            while nbits >= 8:
                out_bytes.append(bits & 255)
                bits >>= 8
                nbits -= 8
            if 0 < i < len(codes) - 1:
                if i > 1:
                    next_code += 1
                if next_code == (1 << size) and size < 12:
                    size += 1
        if nbits:
            out_bytes.append(bits & 255)
        data = b"\x02"
        for i in range(0, len(out_bytes), 255):
            part = out_bytes[i:i + 255]
            data += bytes([len(part)]) + part
        return body + data + b"\x00\x3b"
    write(p("gif-huge-screen.gif"), gif(26000, 26000, 0, 0, 1, 1))
    write(p("gif-small-frame.gif"), gif(24, 16, 5, 3, 8, 4))
    no_table = gif(24, 16, 0, 0, 8, 4, table=False)
    write(p("gif-no-table.gif"), no_table + b"\x00" * max(0, 62 - len(no_table)))
    data = read(p("gif-small-frame.gif"))
    write(p("gif-cut.gif"), data[: len(data) - 6])
    write(p("gif-local-table.gif"), gif_rows(local=True, interlaced=False))
    write(p("gif-interlaced.gif"), gif_rows(local=False, interlaced=True))
    write(p("gif-local-only.gif"), gif_rows(local=True, interlaced=False, global_table=False))

    # A BMP with a 124-byte header, cut at 200 bytes.
    run("convert", p("colour.png"), "-type", "TrueColor", p("v5.bmp"))
    write(p("v5-cut.bmp"), read(p("v5.bmp"))[:200])
    # A TIFF cut at half.
    run("convert", p("colour.png"), "-compress", "None", p("colour.tif"))
    data = read(p("colour.tif"))
    write(p("tiff-cut.tif"), data[: len(data) // 2])

    # TIFF with unassociated alpha, and the eight TIFF orientations: stored pixels are
    # the upright picture taken back through the orientation.
    rgba = bytes(c for y in range(H) for x in range(W) for c in (*pictures.colour(x, y), pictures.alpha(x, y)))
    write(p("alpha.rgba"), rgba)
    run("convert", "-size", f"{W}x{H}", "-depth", "8", "rgba:" + p("alpha.rgba"), "-define",
        "tiff:alpha=unassociated", "-compress", "None", p("alpha-unassociated.tif"))
    names = {1: "TopLeft", 2: "TopRight", 3: "BottomRight", 4: "BottomLeft",
             5: "LeftTop", 6: "RightTop", 7: "RightBottom", 8: "LeftBottom"}
    for orientation in range(1, 9):
        w, h = (H, W) if orientation >= 5 else (W, H)
        stored = bytearray()
        for y in range(h):
            for x in range(w):
                ux, uy = pictures.stored_position(x, y, w, h, orientation)
                stored.extend(pictures.colour(ux, uy))
        write(p("stored.rgb"), stored)
        run("convert", "-size", f"{w}x{h}", "-depth", "8", "rgb:" + p("stored.rgb"), "-orient", names[orientation],
            "-compress", "None", p(f"tiff-orient{orientation}.tif"))
    os.remove(p("stored.rgb"))

    # EXIF placements on a picture stored turned (orientation 6 makes it upright): two
    # Exif blocks (the first counts), Exif after the frame header, an entry count of
    # 65535 with one entry present.
    w, h = H, W
    stored = bytearray()
    for y in range(h):
        for x in range(w):
            ux, uy = pictures.stored_position(x, y, w, h, 6)
            stored.extend(pictures.colour(ux, uy))
    write(p("stored.rgb"), stored)
    run("convert", "-size", f"{w}x{h}", "-depth", "8", "rgb:" + p("stored.rgb"), "-quality", "100",
        "-sampling-factor", "1x1", "-strip", p("turned.jpg"))
    os.remove(p("stored.rgb"))
    data = read(p("turned.jpg"))
    head, rest = segments(data)
    frame_end = 2 + sum(len(s) for m, s in head[: [m for m, _ in head].index(0xC0) + 1])
    write(p("exif-two-blocks.jpg"), data[:2] + exif(6) + exif(3) + data[2:])
    write(p("exif-after-frame.jpg"), data[:frame_end] + exif(6) + data[frame_end:])
    write(p("exif-count-65535.jpg"), data[:2] + exif(6, count=65535) + data[2:])

    # WebP (lossy and lossless), HEIC and AVIF of the six-block picture, each with
    # ImageMagick's decode of it beside it.
    run("cwebp", "-q", "100", "-quiet", p("colour.png"), "-o", p("lossy.webp"))
    run("cwebp", "-lossless", "-quiet", p("colour.png"), "-o", p("lossless.webp"))
    run("convert", "-size", f"{W}x{H}", "-depth", "8", "rgba:" + p("alpha.rgba"), "PNG32:" + p("alpha.png"))
    run("cwebp", "-lossless", "-exact", "-quiet", p("alpha.png"), "-o", p("alpha.webp"))
    run("heif-enc", "-q", "100", "-p", "chroma=444", p("colour.png"), "-o", p("colour.heic"))
    run("avifenc", "-s", "10", "--min", "0", "--max", "0", "-y", "444", p("colour.png"), p("colour.avif"))
    for name in ("lossy.webp", "lossless.webp", "colour.heic", "colour.avif"):
        run("convert", p(name), "-depth", "8", "rgb:" + p(name + ".rgb"))
    data = read(p("lossless.webp"))
    write(p("webp-cut.webp"), data[: len(data) // 2])
    data = read(p("colour.heic"))
    write(p("heic-cut.heic"), data[: len(data) // 2])
    for name in ("base.rgb", "alpha.rgba"):
        os.remove(p(name))


if __name__ == "__main__":
    main(sys.argv[1])
