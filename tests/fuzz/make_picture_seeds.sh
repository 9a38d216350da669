#!/usr/bin/env bash
# Seeds for fuzz_picture: the pictures the picture tests decode, each behind
# the byte that chooses its format, and IWI files made of the single-level
# DDS files' blocks.
#
# usage: make_picture_seeds.sh OUTDIR
set -euo pipefail
out=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cases="$out.cases"
rm -rf "$out" "$cases"
mkdir -p "$out"
"$here/../picture/make_picture_cases.sh" "$cases"

seed() {  # FORMAT_BYTE FILE NAME
  { printf "\\x$1"; cat "$2"; } >"$out/$3"
}
for f in "$cases"/*.jpg; do if [ -e "$f" ]; then seed 00 "$f" "$(basename "$f")"; fi; done
for f in "$cases"/*.tga; do if [ -e "$f" ]; then seed 01 "$f" "$(basename "$f")"; fi; done
for f in "$cases"/*.dds; do if [ -e "$f" ]; then seed 02 "$f" "$(basename "$f")"; fi; done
# IWI version 5, the DDS's format, one level (usage flags 03 or 02), 30x18,
# depth 1, no file sizes.
iwi() {  # FORMAT USAGE DDS NAME
  [ -e "$cases/$3" ] || return 0
  { printf "\\x03IWi\\x05\\x$1\\x$2\\x1e\\x00\\x12\\x00\\x01\\x00"
    head -c 16 /dev/zero
    tail -c +129 "$cases/$3"; } >"$out/$4"
}
iwi 0b 03 dds_dxt1_alpha.dds iwi_dxt1.iwi
iwi 0c 03 dds_dxt3.dds iwi_dxt3.iwi
iwi 0d 02 dds_dxt5.dds iwi_dxt5.iwi
iwi 01 03 dds_rgba.dds iwi_argb8.iwi
rm -rf "$cases"
