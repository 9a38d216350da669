#!/usr/bin/env bash
# Writes the pictures that picture_test.cpp decodes, made by ImageMagick (so by
# encoders that are not ours) from pictures drawn here, each beside the raw
# RGBA bytes that ImageMagick itself reads back from it: NAME.EXT and NAME.rgba.
#
# usage: make_picture_cases.sh OUTDIR
#
# This ImageMagick writes no DXT3 and no DXT1 with transparent pixels (it
# makes DXT5 and opaque DXT1 of them), so those two are made from its DXT5 and
# DXT1 files by rewriting their blocks, and then read back by it like the rest.
# The IWI cases are made by the test from the DDS files' levels.
#
# Without convert it writes no cases, only the stamp, and the test says that it
# skips them (or fails, where ZMI_REQUIRE_TOOLS=1); without jpegtran, the same
# for the many-scan JPEG cases.
set -euo pipefail
out=$1
mkdir -p "$out"
rm -f "$out"/*.jpg "$out"/*.tga "$out"/*.dds "$out"/*.rgba "$out"/*.png

if ! command -v convert >/dev/null 2>&1; then
  echo "make_picture_cases.sh: convert (ImageMagick) not found; the picture file cases will be skipped" >&2
  touch "$out/stamp"
  exit 0
fi

# Colour gradients under a few shapes; the sides of the small one are not
# multiples of 4, so the last blocks of a DXT picture are cut.
draw() {  # SIZE OUTPUT
  convert -size "$1" gradient:'#e02010-#1040f0' \( -size "$1" gradient:'#00ff00-#000000' -rotate 90 -resize "$1!" \) \
    -compose Screen -composite -fill '#f0e000' -draw 'circle 10,8 10,3' \
    -fill '#202020' -draw 'rectangle 18,2 25,12' -fill '#ffffff' -draw 'line 0,15 29,3' -alpha off "$2"
}
# The same with alpha falling from opaque on the left to transparent on the right.
draw_alpha() {  # SIZE OUTPUT
  local tmp="$out/tmp_colour.png"
  draw "$1" "$tmp"
  convert "$tmp" \( -size "$1" gradient:white-black -rotate 90 -resize "$1!" \) -alpha off \
    -compose CopyOpacity -composite "$2"
  rm "$tmp"
}

draw 30x18 "$out/colour.png"
draw_alpha 30x18 "$out/alpha.png"
draw 64x32 "$out/colour64.png"
draw_alpha 64x32 "$out/alpha64.png"
draw 64x48 "$out/colour4x3.png"

c="$out/colour.png" a="$out/alpha.png"

convert "$out/colour4x3.png" -quality 90 "$out/jpeg_baseline.jpg"
convert "$out/colour4x3.png" -quality 90 -interlace JPEG "$out/jpeg_progressive.jpg"
convert "$out/colour4x3.png" -colorspace Gray -quality 90 "$out/jpeg_grey.jpg"
convert "$out/colour4x3.png" -colorspace CMYK -quality 90 "$out/jpeg_cmyk.jpg"
# A level shot's size and make: detail at every scale, chroma at half resolution.
convert -size 400x300 -seed 7 plasma:fractal -blur 0x1 -quality 85 -sampling-factor 2x2 \
  "$out/jpeg_photo.jpg"

# Progressive files of many scans, from jpegtran's scan scripts: every AC
# coefficient of the grey picture in a scan of its own at half precision, then
# refined one by one. 100 scans is as many as a script may hold, and as many
# as a picture may have; the file of 127 is two such files' scans put
# together, and decodes to the pixels of the grey picture it was made from.
if command -v jpegtran >/dev/null 2>&1; then
  /usr/bin/python3 - "$out" <<'PY'
import subprocess, sys
out = sys.argv[1]
first = ["0: 0 0 0 0;"] + [f"0: {k} {k} 0 1;" for k in range(1, 64)]

def progressive(refined, path):
    script = f"{out}/scans.txt"
    open(script, "w").write("\n".join(first + [f"0: {k} {k} 1 0;" for k in refined]) + "\n")
    subprocess.run(["jpegtran", "-scans", script, "-outfile", path, f"{out}/jpeg_grey.jpg"],
                   check=True)
    return open(path, "rb").read()

def scan_ends(b):
    """Where each scan's coded data ends: at the marker after it."""
    ends, at = [], 2
    while True:
        while b[at] == 0xFF:
            at += 1
        marker = b[at]
        at += 1
        if marker == 0xD9:
            return ends
        at += b[at] << 8 | b[at + 1]
        if marker == 0xDA:
            while not (b[at] == 0xFF and b[at + 1] != 0 and not 0xD0 <= b[at + 1] <= 0xD7):
                at += 1
            ends.append(at)

hundred = progressive(range(1, 37), f"{out}/jpeg_scans_100.jpg")
rest = progressive(range(37, 64), f"{out}/scans_rest.jpg")
joined = hundred[:-2] + rest[scan_ends(rest)[len(first) - 1]:]
open(f"{out}/jpeg_scans_127.jpg", "wb").write(joined)
assert [len(scan_ends(b)) for b in (hundred, joined)] == [100, 127]
PY
  rm "$out/scans.txt" "$out/scans_rest.jpg"
  cmp <(djpeg -maxscans 1000 "$out/jpeg_scans_127.jpg") <(djpeg "$out/jpeg_grey.jpg")
else
  echo "make_picture_cases.sh: jpegtran (libjpeg-turbo-progs) not found; the many-scan JPEG cases will be skipped" >&2
fi

# ImageMagick writes a colour map for pictures of few colours unless told not
# to. It stores rows in the order it holds them and only marks the origin, so
# the bottom-left files are flipped first, to hold the drawing bottom row first.
convert "$c" -flip -type TrueColor "$out/tga_raw.tga"
convert "$c" -type TrueColor -orient TopLeft "$out/tga_raw_top.tga"
convert "$c" -flip -type TrueColor -compress RLE "$out/tga_rle.tga"
convert "$a" -flip -type TrueColorAlpha "$out/tga_alpha.tga"
convert "$a" -type TrueColorAlpha -compress RLE -orient TopLeft "$out/tga_alpha_rle_top.tga"
convert "$c" -flip -colorspace Gray -type Grayscale "$out/tga_grey.tga"
convert "$c" -flip -colorspace Gray -type Grayscale -compress RLE "$out/tga_grey_rle.tga"

one=(-define dds:mipmaps=0)
convert "$c" "${one[@]}" -define dds:compression=dxt1 "$out/dds_dxt1.dds"
convert "$a" "${one[@]}" -define dds:compression=dxt5 "$out/dds_dxt5.dds"
convert "$c" "${one[@]}" -define dds:compression=none "$out/dds_rgb.dds"
convert "$a" "${one[@]}" -define dds:compression=none "$out/dds_rgba.dds"
convert "$out/colour64.png" -define dds:compression=dxt1 "$out/dds_dxt1_mips.dds"
convert "$out/alpha64.png" -define dds:compression=dxt5 "$out/dds_dxt5_mips.dds"
convert "$a" -depth 8 "rgba:$out/alpha_source.rgba"

/usr/bin/python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]

def blocks(path):
    data = open(path, 'rb').read()
    return data[:128], data[128:]

# DXT1 with transparency: every other block takes the three-colour palette
# (its end points in the other order) and its darkest entries become transparent.
head, data = blocks(f'{out}/dds_dxt1.dds')
rewritten = bytearray()
for i in range(0, len(data), 8):
    c0, c1, idx = struct.unpack_from('<HHI', data, i)
    if (i // 8) % 2 == 0:
        rewritten += data[i:i + 8]
        continue
    lo, hi = min(c0, c1), max(c0, c1)
    new = 0
    for p in range(16):
        k = idx >> (2 * p) & 3
        # In the old order: 0 and 2 near c0, 1 and 3 near c1.
        near_lo = (k in (1, 3)) == (c0 > c1)
        choice = (0 if near_lo else 1) if p % 3 else 3
        if p % 5 == 0 and choice != 3:
            choice = 2
        new |= choice << (2 * p)
    rewritten += struct.pack('<HHI', lo, hi, new)
open(f'{out}/dds_dxt1_alpha.dds', 'wb').write(head + bytes(rewritten))

# DXT3: DXT5's colour blocks behind explicit 4-bit alphas of the drawn picture.
head, data = blocks(f'{out}/dds_dxt5.dds')
head = head[:84] + b'DXT3' + head[88:]
rgba = open(f'{out}/alpha_source.rgba', 'rb').read()
width, height = 30, 18
rewritten = bytearray()
n = 0
for by in range(0, height, 4):
    for bx in range(0, width, 4):
        alpha = 0
        for p in range(16):
            x, y = min(bx + p % 4, width - 1), min(by + p // 4, height - 1)
            alpha |= (rgba[4 * (y * width + x) + 3] * 15 + 127) // 255 << (4 * p)
        rewritten += struct.pack('<Q', alpha) + data[16 * n + 8:16 * n + 16]
        n += 1
open(f'{out}/dds_dxt3.dds', 'wb').write(head + bytes(rewritten))
PY
rm "$out"/*.png "$out/alpha_source.rgba"

# Read back, ImageMagick gives a TGA's rows as stored, with their origin only
# noted: -auto-orient turns them the way up the file says.
for f in "$out"/*.jpg "$out"/*.tga "$out"/*.dds; do
  convert "$f" -auto-orient -depth 8 "rgba:${f%.*}.rgba"
done
touch "$out/stamp"
