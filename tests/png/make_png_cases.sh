#!/usr/bin/env bash
# Writes the PNG files that png_test.cpp decodes, encoded by ImageMagick (so by
# an encoder that is not ours), each beside the raw RGBA bytes that ImageMagick
# itself reads back from it.
#
# usage: make_png_cases.sh OUTDIR
#
# ImageMagick's own filter setting gives unfiltered rows for every single filter
# type, so the files use its adaptive choice and pixels drawn so that one filter
# wins on each row: {rgb,rgba}_{none,sub,up,average,paeth}.png. The test checks
# the filter bytes, so a change of encoder that breaks this shows as a failure,
# not as lost coverage. rgba_multi_idat.png is large enough to take more than
# one IDAT chunk and mixes filters from row to row.
#
# Without convert it writes no cases, only the stamp, and the test says that it
# skips them.
set -euo pipefail
out=$1
mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.rgba "$out"/*.txt

if ! command -v convert >/dev/null 2>&1; then
  echo "make_png_cases.sh: convert (ImageMagick) not found; the PNG file cases will be skipped" >&2
  touch "$out/stamp"
  exit 0
fi

encode=(-define png:compression-filter=5 -define png:compression-level=9)

# ImageMagick's pixel text, one "x,y: (r,g,b[,a])" line a pixel, for one kind of
# picture. A fixed generator keeps the pictures the same on every run and awk.
pixels() {  # KIND WIDTH HEIGHT CHANNELS
  awk -v kind="$1" -v w="$2" -v h="$3" -v n="$4" '
    function rnd(m) { seed = (seed * 16807) % 2147483647; return int(seed / 2147483647 * m) }
    function clamp(v) { return v < 0 ? 0 : (v > 255 ? 255 : v) }
    BEGIN {
      seed = 20240611
      printf "# ImageMagick pixel enumeration: %d,%d,255,%s\n", w, h, (n == 4 ? "srgba" : "srgb")
      # Columns alternate between dark and bright, so that the pixel above is
      # always the nearest guess.
      for (c = 0; c < n; c++) for (i = 0; i < w; i++) column[i, c] = (i % 2 ? 150 : 0) + rnd(31)
      for (c = 0; c < n; c++) for (b = 0; b <= w / 3 + 1; b++) for (k = 0; k <= h / 3 + 1; k++)
        block[b, k, c] = rnd(256)
      for (j = 0; j < h; j++) {
        for (c = 0; c < n; c++) low[c] = rnd(9)
        for (i = 0; i < w; i++) {
          line = i "," j ": ("
          for (c = 0; c < n; c++) {
            if (kind == "none") {
              # Near zero as signed bytes: any prediction only adds to them.
              v = rnd(16); if (v >= 8) v += 240
            } else if (kind == "sub") {
              # Ramps on alternately dark and bright rows: the left pixel is the
              # best guess, the one above far off.
              s = 1 + c % 2; v = (j % 2 ? 255 - s * w : low[c]) + s * i
            } else if (kind == "up") {
              v = column[i, c] + 3 * j
            } else if (kind == "average") {
              # Each pixel the mean of its left and upper neighbours, plus noise;
              # a black left edge keeps the first column from favouring another filter.
              a = i ? px[i - 1, j, c] : 0; u = j ? px[i, j - 1, c] : 0
              v = i ? clamp(int((a + u) / 2) + rnd(12) - 5) : 0
            } else if (kind == "paeth") {
              # Bricks: columns of blocks whose edges are staggered, so that both
              # the left and the upper neighbour are wrong somewhere on every row.
              b = int(i / 3); v = block[b, int((j + b % 3) / 3), c]
            }
            px[i, j, c] = v
            line = line (c ? "," : "") v
          }
          print line ")"
        }
      }
    }'
}

for kind in none sub up average paeth; do
  for type in rgb rgba; do
    if [ "$type" = rgb ]; then channels=3 format=PNG24; else channels=4 format=PNG32; fi
    name="${type}_${kind}"
    pixels "$kind" 37 23 "$channels" >"$out/$name.txt"
    convert "txt:$out/$name.txt" "${encode[@]}" "$format:$out/$name.png"
    rm "$out/$name.txt"
  done
done

# Plasma with a gradient for alpha: smooth and varied, so the encoder's choice
# of filter changes from row to row.
convert -seed 5 -size 160x120 plasma: \( -size 160x120 gradient: \) -alpha off \
  -compose CopyOpacity -composite -define png:compression-level=9 "PNG32:$out/rgba_multi_idat.png"

for png in "$out"/*.png; do
  convert "$png" -depth 8 "rgba:${png%.png}.rgba"
done
touch "$out/stamp"
