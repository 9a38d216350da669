#!/usr/bin/env bash
# mapinfo --thumbnail as a file manager's thumbnailer runs it: the picture
# against the level shot, nothing written on failure, and no crash, hang or
# stray output whatever the archive is (run under the sanitizers by the
# native-asan build).
# usage: thumbnail_test.sh MAPINFO SAMPLES_DIR FIXTURES_DIR
set -uo pipefail
mapinfo=$1 samples=$2 fixtures=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$work/out
mkdir "$out"
passed=0 failed=0
fail() { echo "$1"; failed=$((failed + 1)); }

# thumb NAME EXPECTED_STATUS ARGS...: runs the thumbnailer; whatever it says
# goes to standard error as mapinfo's own messages (a sanitizer's report is not
# one), apart from the usage that follows a usage error.
thumb() {
  local name=$1 status=$2
  shift 2
  # Bounded, so that a hang fails here instead of stalling the run.
  timeout 60 "$mapinfo" --thumbnail "$@" >"$work/stdout" 2>"$work/err"
  local got=$? ok=1
  [ "$got" -eq "$status" ] || { echo "$name: exit status $got, expected $status"; ok=0; }
  [ ! -s "$work/stdout" ] || { echo "$name: wrote to standard output"; ok=0; }
  if [ "$status" -ne 2 ] && grep -qv '^mapinfo: ' "$work/err"; then echo "$name: stray output:"; cat "$work/err"; ok=0; fi
  if [ "$ok" -eq 1 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
}

# only NAMES...: the output folder holds exactly these files (no temporary one left).
only() {
  local got
  got=$(cd "$out" && ls -A | tr '\n' ' ')
  [ "$got" = "$*${*:+ }" ] || fail "output folder holds '$got', expected '$*'"
}

# like NAME PNG PICTURE: the PNG is the picture scaled to the PNG's size, within tolerance.
like() {
  local size rmse
  size=$(identify -format '%wx%h' "$2")
  convert "$3" -auto-orient -filter Box -resize "$size!" "$work/ref.png"
  rmse=$(compare -metric RMSE "$2" "$work/ref.png" null: 2>&1 | sed -E 's/.*\(([0-9.e-]+)\).*/\1/')
  awk -v e="$rmse" 'BEGIN { exit !(e < 0.02) }' || fail "$1: differs from the level shot by $rmse"
}

cd "$samples"
# The first map's level shot, a TGA; and an archive whose first picture is a JPEG.
unzip -p zarn_sample.pk3 levelshots/mp_zarn_harbor.tga >"$work/harbor.tga"
unzip -p zarn_sample.pk3 levelshots/mp_zarn_depot.jpg >"$work/depot.jpg"
python3 - "$work" <<'PY'
import sys, zipfile
d = sys.argv[1]
with zipfile.ZipFile(d + "/depot.pk3", "w") as z:
    z.writestr("scripts/mp_zarn_depot.arena", 'map "mp_zarn_depot"\nlongname "Depot"\n')
    z.write(d + "/depot.jpg", "levelshots/mp_zarn_depot.jpg")
PY

for size in 256 100 31; do
  thumb "pk3 at $size" 0 "$size" zarn_sample.pk3 "$out/t.png"
  want=$(( size * 3 / 4 ))
  [ "$(identify -format '%m %wx%h' "$out/t.png")" = "PNG ${size}x$want" ] ||
    fail "pk3 at $size: $(identify -format '%m %wx%h' "$out/t.png"), expected PNG ${size}x$want"
  like "pk3 at $size" "$out/t.png" "$work/harbor.tga"
  only t.png
done
thumb "a JPEG level shot" 0 128 "$work/depot.pk3" "$out/t.png"
like "a JPEG level shot" "$out/t.png" "$work/depot.jpg"
thumb "iwd: the load screen" 0 64 zarn_sample.iwd "$out/t.png"
[ "$(identify -format '%wx%h' "$out/t.png")" = 64x48 ] || fail "iwd: $(identify -format '%wx%h' "$out/t.png")"
thumb "larger than Explorer's largest" 0 4000 zarn_sample.pk3 "$out/t.png"
[ "$(identify -format '%wx%h' "$out/t.png")" = 2560x1920 ] || fail "4000: not made at 2560x1920"
rm -f "$out/t.png"

# The thumbnailer line of a file manager, a name with spaces and a relative OUT.
(cd "$out" && timeout 60 "$mapinfo" --thumbnail 48 "$samples/zarn_sample.pk3" "a b.png") ||
  fail "relative OUT with a space"
only "a b.png"
rm -f "$out/a b.png"

for size in 0 000 -1 x 12px 1.5 ''; do
  thumb "size '$size'" 2 "$size" zarn_sample.pk3 "$out/t.png"
  grep -q 'size' "$work/err" || fail "size '$size': the reason is not given"
done
thumb "no OUT" 2 256 zarn_sample.pk3
thumb "one too many" 2 256 zarn_sample.pk3 "$out/t.png" "$out/u.png"
only

echo 'not an archive' >"$work/text.pk3"
python3 - "$work" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1] + "/nopic.pk3", "w") as z:
    z.writestr("scripts/mp_a.arena", 'map "mp_a"\n')
PY
thumb "no such archive" 1 256 "$work/missing.pk3" "$out/t.png"
thumb "not a ZIP archive" 1 256 "$work/text.pk3" "$out/t.png"
thumb "no picture" 1 256 "$work/nopic.pk3" "$out/t.png"
thumb "a folder" 1 256 "$work" "$out/t.png"
thumb "a device" 1 256 /dev/zero "$out/t.png"
only
mkdir "$out/sub"
thumb "OUT is a folder" 1 256 zarn_sample.pk3 "$out/sub"
thumb "OUT in no folder" 1 256 zarn_sample.pk3 "$out/none/t.png"
chmod a-w "$out/sub"
if [ ! -w "$out/sub" ]; then
  thumb "OUT in a folder that cannot be written" 1 256 zarn_sample.pk3 "$out/sub/t.png"
fi
chmod u+w "$out/sub"
only sub
rmdir "$out/sub"

# An older thumbnail is written over in place: the same file, as a thumbnail
# service that made OUT and holds it open reads it back, with its mode. A
# failure before OUT is opened leaves it as it was.
echo 'old, and longer than nothing' >"$out/t.png"
chmod 600 "$out/t.png"
inode=$(stat -c %i "$out/t.png")
thumb "replacing" 0 64 zarn_sample.pk3 "$out/t.png"
[ "$(identify -format '%wx%h' "$out/t.png")" = 64x48 ] || fail "replacing: not replaced"
[ "$(stat -c '%i %a' "$out/t.png")" = "$inode 600" ] ||
  fail "replacing: another file, or another mode, now: $(stat -c '%i %a' "$out/t.png"), was $inode 600"
only t.png
thumb "failing over an older one" 1 64 "$work/nopic.pk3" "$out/t.png"
[ "$(identify -format '%wx%h' "$out/t.png")" = 64x48 ] || fail "failing: the older one changed"
rm -f "$out/t.png"

# A missing OUT is made, readable as the umask allows.
for pair in 022:644 027:640 077:600; do
  mask=${pair%:*} mode=${pair#*:}
  umask "$mask"
  thumb "made under umask $mask" 0 64 zarn_sample.pk3 "$out/t.png"
  umask 022
  [ "$(stat -c %a "$out/t.png")" = "$mode" ] || fail "umask $mask: mode $(stat -c %a "$out/t.png"), expected $mode"
  rm -f "$out/t.png"
done

# A write that fails once OUT is open (here past a file size limit of 0) leaves
# an OUT that was there empty, and removes one this run made. Its message goes
# through a pipe, which the limit does not bound.
cut_short() {
  ( trap '' XFSZ; ulimit -f 0; exec timeout 60 "$mapinfo" --thumbnail 64 zarn_sample.pk3 "$1" ) 2>&1 |
    cat >"$work/err"
  [ "${PIPESTATUS[0]}" -eq 1 ] || fail "$2: exit status ${PIPESTATUS[0]}, expected 1"
  grep -q "^mapinfo: $1: " "$work/err" || fail "$2: no message naming OUT: $(cat "$work/err")"
}
echo 'an older thumbnail' >"$out/t.png"
inode=$(stat -c %i "$out/t.png")
cut_short "$out/t.png" "a failed write into an older one"
[ -f "$out/t.png" ] && [ ! -s "$out/t.png" ] && [ "$(stat -c %i "$out/t.png")" = "$inode" ] ||
  fail "a failed write into an older one: not left there empty: $(ls -li "$out")"
rm -f "$out/t.png"
cut_short "$out/t.png" "a failed write into a new one"
only

# An OUT that is no regular file, or a link, is refused and left exactly as it
# was: never written through, waited on or replaced. A device node only where
# this run may make one (as root): /dev/full's, in the test's own folder.
kinds=$work/kinds
mkdir "$kinds"
mkfifo "$kinds/fifo"
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$kinds/socket"
mkdir "$kinds/folder"
echo 'not a thumbnail' >"$work/target"
ln -s "$work/target" "$kinds/link"
ln -s "$work/nothing.png" "$kinds/dangling"
if [ "$(id -u)" -eq 0 ] && mknod "$kinds/device" c 1 7 2>/dev/null; then :; else
  echo "skipped: OUT as a device (only root makes one)"
fi
# state PATH: what the path is, to the byte: its kind, file, mode, device, and content or target.
state() {
  stat -c '%F %i %a %t:%T %s' "$1"
  if [ -L "$1" ]; then readlink "$1"; elif [ -f "$1" ]; then md5sum <"$1"; fi
}
for f in "$kinds"/*; do
  before=$(state "$f")
  thumb "OUT is a $(basename "$f")" 1 64 zarn_sample.pk3 "$f"
  grep -q "^mapinfo: $f: " "$work/err" || fail "OUT is a $(basename "$f"): no message naming it"
  [ "$(state "$f")" = "$before" ] || fail "OUT is a $(basename "$f"): changed: $(state "$f")"
done
[ "$(cat "$work/target")" = 'not a thumbnail' ] || fail "a link's target was written"
[ ! -e "$work/nothing.png" ] || fail "a dangling link's target was made"
[ "$(cd "$kinds" && ls -A | grep -cvxE 'dangling|device|fifo|folder|link|socket')" -eq 0 ] ||
  fail "the folder of OUTs holds more: $(ls -A "$kinds")"
rm -rf "$kinds"

# What a downloads folder holds: the sample cut short and damaged at every
# stretch, a deflate bomb as the level shot, headers that claim the largest
# pictures, and the legacy archives of the fixtures. Each ends with a
# thumbnail or without, and leaves nothing else.
mkdir "$work/hostile"
python3 - "$samples/zarn_sample.pk3" "$work/hostile" <<'PY'
import struct, sys, zipfile, zlib
src, d = sys.argv[1], sys.argv[2]
data = open(src, "rb").read()
for n in (22, 100, 1000, 50000, 150000, len(data) - 23, len(data) - 1):
    open(f"{d}/cut{n}.pk3", "wb").write(data[:n])
for at in range(0, len(data), len(data) // 40):
    b = bytearray(data)
    b[at:at + 64] = bytes((x ^ 0x5A) for x in b[at:at + 64])
    open(f"{d}/flip{at}.pk3", "wb").write(bytes(b))
def archive(name, shot, payload, **kw):
    with zipfile.ZipFile(f"{d}/{name}", "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("scripts/mp_a.arena", 'map "mp_a"\n')
        z.writestr(shot, payload)
archive("bomb.pk3", "levelshots/mp_a.tga", b"\0" * (48 << 20))
big = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 4096, 4096, 32, 0x28)
archive("tga_claims.pk3", "levelshots/mp_a.tga", big)
archive("tga_rle.pk3", "levelshots/mp_a.tga", big[:2] + b"\x0a" + big[3:] + b"\xff" * 4096)
archive("jpeg_claims.pk3", "levelshots/mp_a.jpg",
        b"\xff\xd8\xff\xc0\x00\x11\x08\x10\x00\x10\x00\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01"
        + b"\xff\xda\x00\x0c\x03\x01\x00\x02\x11\x03\x11\x00\x3f\x00" + b"\x00" * 4096)
archive("dds_claims.pk3", "levelshots/mp_a.dds", b"DDS " + struct.pack("<7I", 124, 0x1007, 4096, 4096, 0, 0, 13))
archive("iwi_claims.iwd", "images/loadscreen_mp_a.iwi", b"IWi\x05\x01\x00\x00\x10\x00\x10\x01\x00")
PY
if [ -d "$fixtures/legacy" ]; then
  ln -s "$fixtures"/legacy/*.zip "$work/hostile/"
else
  echo "skipped: the legacy fixtures are absent"
fi
for f in "$work"/hostile/*; do
  timeout 60 "$mapinfo" --thumbnail 256 "$f" "$out/t.png" >"$work/stdout" 2>"$work/err"
  got=$?
  if [ "$got" -gt 1 ] || [ -s "$work/stdout" ] || grep -qv '^mapinfo: ' "$work/err"; then
    fail "$(basename "$f"): exit status $got"; cat "$work/err" | head -5
  elif [ "$got" -eq 0 ] && [ "$(identify -format '%m %wx%h' "$out/t.png" 2>/dev/null)" != "PNG 256x192" ]; then
    fail "$(basename "$f"): an exit status of 0 without the thumbnail"
  else
    passed=$((passed + 1))
  fi
  rm -f "$out/t.png"
  only
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
