#!/usr/bin/env bash
# The mapinfo tool as a server admin runs it: output, warnings and exit status.
# usage: cli_test.sh MAPINFO SAMPLES_DIR FIXTURES_DIR
set -uo pipefail
mapinfo=$1 samples=$2 fixtures=$3
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0

# check NAME EXPECTED_STATUS EXPECTED_STDOUT_FILE|- EXPECTED_STDERR_PATTERN|- -- ARGS...
check() {
  local name=$1 status=$2 stdout=$3 stderr=$4
  shift 5
  # Bounded, so that a tool that waits on its input fails here instead of hanging.
  timeout 60 "$mapinfo" "$@" >"$work/out" 2>"$work/err"
  local got=$?
  local ok=1
  if [ "$got" -ne "$status" ]; then echo "$name: exit status $got, expected $status"; ok=0; fi
  if [ "$stdout" != - ] && ! diff -u "$stdout" "$work/out"; then echo "$name: stdout differs"; ok=0; fi
  if [ "$stderr" != - ] && ! grep -qE -- "$stderr" "$work/err"; then
    echo "$name: stderr lacks /$stderr/:"; cat "$work/err"; ok=0
  fi
  if [ "$ok" -eq 1 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
}

cd "$samples"
cat >"$work/pk3.txt" <<'TXT'
zarn_sample.pk3: Call of Duty / United Offensive Archive
Contains 3 maps
  Zarn Harbor	mp_zarn_harbor	Deathmatch, Team Deathmatch, Search And Destroy, Retrieval
    level shot: levelshots/mp_zarn_harbor.tga (256x256)
  Rail Depot	mp_zarn_depot	Team Deathmatch, Capture The Flag, Headquarters, Behind Enemy Lines
    level shot: levelshots/mp_zarn_depot.jpg (512x512)
  Orchard at Dawn	mp_zarn_orchard	Deathmatch, Search And Destroy
TXT
check "text of a pk3" 0 "$work/pk3.txt" - -- zarn_sample.pk3

# The checksum worked out from the rule by a program of its own.
cat >"$work/two.json" <<TXT
[{"path": "zarn_sample.iwd", "isCod2": true, "kind": "cod2", "checksum": $(python3 "$repo/tests/cli/engine_checksum.py" zarn_sample.iwd), "count": 2, "maps": [{"longName": "Frozen Ridge", "mapName": "mp_zarn_ridge", "dm": true, "tdm": true, "ctf": true, "sd": true, "hq": true, "bel": false, "re": false, "types": ["dm", "tdm", "ctf", "hq", "sd"], "levelshot": {"entry": "images/loadscreen_zarn_frozen_ridge.iwi", "format": "iwi", "width": 1024, "height": 1024}}, {"longName": "Canal Locks", "mapName": "mp_zarn_canal", "dm": false, "tdm": true, "ctf": false, "sd": true, "hq": false, "bel": false, "re": false, "types": ["tdm", "sd"], "levelshot": {"entry": "images/loadscreen_mp_zarn_canal.iwi", "format": "iwi", "width": 512, "height": 512}}], "warnings": []},
 {"path": "missing.pk3", "error": "No such file or directory", "isCod2": false, "kind": "cod1", "checksum": null, "count": 0, "maps": [], "warnings": []}]
TXT
check "json, one archive failing" 1 "$work/two.json" - -- --json zarn_sample.iwd missing.pk3

# Messages name the path once, as given, with the system's reason.
check "failure goes to stderr, the rest is listed" 1 "$work/pk3.txt" \
  '^mapinfo: missing\.pk3: No such file or directory$' -- missing.pk3 missing2.pk3 zarn_sample.pk3
# Usage errors: exactly the reason and where to read more, on standard error.
while IFS='|' read -r name reason args; do
  printf 'mapinfo: %s\nTry '"'"'mapinfo --help'"'"'.\n' "$reason" >"$work/usage.txt"
  # shellcheck disable=SC2086
  check "usage: $name" 2 /dev/null - -- $args
  diff -u "$work/usage.txt" "$work/err" || { echo "usage: $name: stderr differs"; failed=$((failed + 1)); }
done <<'CASES'
no archive|no archive or folder given|
options but no archive|no archive or folder given|--json -r
unknown option|unknown option --frobnicate|--frobnicate zarn_sample.pk3
--rotation twice|--rotation given twice|--rotation dm --rotation sd zarn_sample.pk3
-j twice|-j given twice|-j 2 -j3 zarn_sample.pk3
--levelshots twice|--levelshots given twice|--levelshots a --levelshots b zarn_sample.pk3
unknown game type|unknown game type koth|--rotation koth zarn_sample.pk3
--rotation= twice|--rotation given twice|--rotation=dm --rotation sd zarn_sample.pk3
-j bundled twice|-j given twice|-rj2 -j3 zarn_sample.pk3
unknown short option in a bundle|unknown option -x|-rx zarn_sample.pk3
value to an option that takes none|--json takes no value|--json=yes zarn_sample.pk3
the start of several long options|ambiguous option --co: --conflicts or --codepage|--co zarn_sample.pk3
unknown long option with a value|unknown option --frobnicate=3|--frobnicate=3 zarn_sample.pk3
missing value at the end|--rotation needs a game type|zarn_sample.pk3 --rotation
missing value of a bundle|-j needs a number|zarn_sample.pk3 -rj
CASES
for help in --help -h; do
  check "$help" 0 - - -- $help
  grep -q -- '--json' "$work/out" || { echo "$help does not explain --json"; failed=$((failed + 1)); }
done
printf 'mapinfo %s\n' "$(sed -n 's/^project(zarnMapInfo VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")" \
  >"$work/version.txt"
check "--version: the project's one version" 0 "$work/version.txt" - -- --version
check "option end" 1 - '^mapinfo: --json: No such file or directory$' -- -- --json
# The forms GNU tools take options in: each the same run as its spelled-out form.
mkdir -p "$work/dash/sub"
cp zarn_sample.pk3 "$work/dash/-x.pk3"
cp zarn_sample.iwd "$work/dash/sub/"
while IFS='|' read -r name new old; do
  # shellcheck disable=SC2086
  (cd "$work/dash" && timeout 60 "$mapinfo" $old >"$work/old.out" 2>"$work/old.err"; echo $? >"$work/old.status")
  # shellcheck disable=SC2086
  (cd "$work/dash" && timeout 60 "$mapinfo" $new >"$work/new.out" 2>"$work/new.err"; echo $? >"$work/new.status")
  if [ "$(cat "$work/old.status")" = 2 ] || ! [ -s "$work/old.out" ]; then
    echo "forms: $name: the spelled-out form failed:"; cat "$work/old.err"; failed=$((failed + 1))
  elif cmp -s "$work/old.out" "$work/new.out" && cmp -s "$work/old.status" "$work/new.status"; then
    passed=$((passed + 1))
  else
    echo "forms: $name: status $(cat "$work/new.status"), expected $(cat "$work/old.status"):"
    diff -u "$work/old.out" "$work/new.out"; cat "$work/new.err"; failed=$((failed + 1))
  fi
done <<'CASES'
long option's value after =|--rotation=dm -r .|--rotation dm -r .
--codepage=N|--csv --codepage=65001 -r .|--csv --codepage 65001 -r .
abbreviated long option|--rot dm --conf -r .|--rotation dm --conflicts -r .
bundled short options, the value after the last|-rj 2 .|-r -j 2 .
bundled, the value attached|-rj2 .|-r -j 2 .
value attached|-j2 -r .|-j 2 -r .
options after and between paths|sub --csv ./-x.pk3 -r|--csv -r sub ./-x.pk3
CASES
# After "--" a name that begins with "-" is a path, and so are "--" and options.
sed 's/^zarn_sample\.pk3:/-x.pk3:/' "$work/pk3.txt" >"$work/dash.txt"
cd "$work/dash"
check "-- before a path that begins with -" 0 "$work/dash.txt" - -- -- -x.pk3
check "options before --, none after" 1 "$work/dash.txt" '^mapinfo: --json: No such file' -- \
  -r -- -x.pk3 --json
cd "$samples"
check "json: the reason on stderr too" 1 - '^mapinfo: missing\.pk3: No such file or directory$' -- \
  --json missing.pk3

# Only regular files are read: a FIFO would block the open, a device never ends.
mkfifo "$work/fifo.pk3"
check "a FIFO is refused without waiting" 1 - "^mapinfo: $work/fifo\.pk3: Illegal seek\$" -- "$work/fifo.pk3"
check "a device is refused" 1 - '^mapinfo: /dev/zero: No such device$' -- /dev/zero

# Standard input: read where it is a file, refused at once where it is not.
check "-: a file on standard input" 0 - - -- - <zarn_sample.pk3
sed 's/^zarn_sample\.pk3:/-:/' "$work/pk3.txt" | diff -u - "$work/out" || { echo "-: listing differs"; failed=$((failed + 1)); }
check "-: a pipe is refused" 1 - \
  '^mapinfo: -: not a file that can be read at any position, as an archive must be$' -- - \
  < <(cat zarn_sample.pk3)
check "-: /dev/null is refused" 1 - '^mapinfo: -: not a file that can be read' -- - </dev/null

# A write error on standard output is told and fails the run.
timeout 60 "$mapinfo" zarn_sample.pk3 >/dev/full 2>"$work/err"
got=$?
if [ "$got" -ne 1 ] || ! grep -qx 'mapinfo: standard output: No space left on device' "$work/err"; then
  echo "a full disk: status $got, stderr:"; cat "$work/err"; failed=$((failed + 1))
else passed=$((passed + 1)); fi

# Names from an archive cannot drive the terminal.
python3 - "$work/esc.pk3" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("esc.arena", b'map "mp_\x1b]0;owned\x07"\nlongname "Bell\x07\x7f"\n')
PY
printf 'esc.pk3: Call of Duty / United Offensive Archive\nContains 1 map\n  Bell\\x07\\x7F\tmp_\\x1B]0;owned\\x07\t\n' \
  >"$work/esc.txt"
cd "$work"
check "control bytes shown as escapes" 0 "$work/esc.txt" - -- esc.pk3
cd "$samples"

# One rule in every form: each name an archive's file name, its description's
# entry, its map's display name and the picture folder bring, through the
# listing, CSV, JSON, conflicts, rotation, the export's list and a message.
if PYTHONPATH="$repo/tests/cli" python3 - "$mapinfo" "$work/names" <<'PY'
import json, os, subprocess, sys, zipfile
from engine_checksum import checksum
mapinfo, top = sys.argv[1], sys.argv[2]
# The name; as the listing and messages show it; as JSON spells it; as a CSV cell.
cases = [
    ("esc\x1b[31m", r"esc\x1B[31m", r"esc\u001b[31m", r"esc\x1B[31m"),
    ("bel\x07", r"bel\x07", r"bel\u0007", r"bel\x07"),
    ("del\x7f", r"del\x7F", r"del\u007f", r"del\x7F"),
    ("nel\u0085", r"nel\xC2\x85", r"nel\u0085", r"nel\xC2\x85"),
    ("csi\u009b31m", r"csi\xC2\x9B31m", r"csi\u009b31m", r"csi\xC2\x9B31m"),
    ("tab\tx", r"tab\x09x", r"tab\tx", r"tab\x09x"),
    ("cr\rx", r"cr\x0Dx", r"cr\rx", r"cr\x0Dx"),
    ("lf\nx", r"lf\x0Ax", r"lf\nx", r"lf\x0Ax"),
    ("=cmd", "=cmd", "=cmd", "'=cmd"),
    ("+1", "+1", "+1", "'+1"),
    ("-1", "-1", "-1", "'-1"),
    ("@sum", "@sum", "@sum", "'@sum"),
    ("\tlead", r"\x09lead", r"\tlead", r"'\x09lead"),
    ("\rlead", r"\x0Dlead", r"\rlead", r"'\x0Dlead"),
]
tga = b"\0\0\2" + b"\0" * 9 + b"\2\0\2\0\x18\0" + b"\x40" * 12
problems = []

def run(where, *args):
    p = subprocess.run([mapinfo, "--codepage", "65001", *args], cwd=where, capture_output=True, timeout=60)
    return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8")

def expect(what, got, wanted):
    if got != wanted:
        problems.append("%s: %r, not %r" % (what, got, wanted))

def clean(what, text, allowed="\n"):
    bad = [c for c in text if (ord(c) < 0x20 or 0x7F <= ord(c) < 0xA0) and c not in allowed]
    if bad:
        problems.append("%s: raw %r in %r" % (what, bad, text))

for k, (name, shown, spelt, cell) in enumerate(cases):
    label = repr(name)
    d = os.path.join(top, str(k))
    os.makedirs(d)
    # An arena's text ends at its line's end: a display name has no CR or LF.
    long_name = name if "\r" not in name and "\n" not in name else "plain"
    long_shown = shown if long_name == name else "plain"
    long_spelt = spelt if long_name == name else "plain"
    long_cell = cell if long_name == name else "plain"
    archive = name + ".pk3"
    for path, kind in [(archive, "gametype \"dm\""), ("z.pk3", ""), (name + ".iwd", "gametype \"bel\"")]:
        with zipfile.ZipFile(os.path.join(d, path), "w") as z:
            z.writestr("scripts/%s.arena" % name, 'map "mp_x"\nlongname "%s"\n%s\n' % (long_name, kind))
            z.writestr("levelshots/mp_x.tga", tga)
    if long_name == name:
        with zipfile.ZipFile(os.path.join(d, "r.pk3"), "w") as z:
            z.writestr("scripts/r.arena", 'map "%s"\ngametype "dm"\n' % name)

    status, out, err = run(d, "--", archive)
    expect(label + ": listing", (status, out, err), (0, "%s.pk3: Call of Duty / United Offensive Archive\n"
           "Contains 1 map\n  %s\tmp_x\tDeathmatch\n    level shot: levelshots/mp_x.tga (2x2)\n"
           % (shown, long_shown), ""))
    clean(label + ": listing", out, "\n\t")

    status, out, err = run(d, "--csv", "--", archive)
    sum = checksum(os.path.join(d, archive))
    expect(label + ": csv", (status, out), (0, "archive,kind,mapName,longName,dm,tdm,ctf,sd,hq,bel,re,checksum\n"
           "%s.pk3,cod1,mp_x,%s,1,0,0,0,0,0,0,%d\n" % (cell, long_cell, sum)))
    clean(label + ": csv", out)

    status, out, err = run(d, "--checksums", "--", archive)
    expect(label + ": checksums", (status, out), (0, "%d %s.pk3\n" % (sum, shown)))
    clean(label + ": checksums", out)

    status, out, err = run(d, "--json", "--", archive)
    clean(label + ": json", out)
    for member in ['"path": "%s.pk3"' % spelt, '"longName": "%s"' % long_spelt]:
        if member not in out:
            problems.append("%s: json lacks %s: %r" % (label, member, out))
    listing = json.loads(out)
    expect(label + ": json's own text", (listing[0]["path"], listing[0]["maps"][0]["longName"]),
           (archive, long_name))

    status, out, err = run(d, "--conflicts", "--", archive, "z.pk3")
    expect(label + ": conflicts", (status, out), (3, "map mp_x: %s.pk3, z.pk3 (the game uses z.pk3)\n"
           "entry scripts/%s.arena: %s.pk3, z.pk3 (the game uses z.pk3)\n" % (shown, shown, shown)))
    clean(label + ": conflicts", out)

    status, out, err = run(d, "--rotation", "bel", "--", name + ".iwd")
    expect(label + ": rotation of a game without the type", err,
           "mapinfo: %s.iwd: mp_x: Call of Duty 2 has no bel; left out of the rotation\n"
           "mapinfo: no map of these archives supports bel; the rotation is empty\n" % shown)
    if long_name == name:
        status, out, err = run(d, "--rotation", "dm", "--", "r.pk3")
        carried = all(0x20 < ord(c) < 0x7F and c != '"' for c in name)
        expect(label + ": rotation", (out, err),
               ('set sv_mapRotation "gametype dm map %s"\n' % name, "") if carried else
               ("",
                "mapinfo: r.pk3: %s: a name the rotation line cannot carry; left out\n"
                "mapinfo: no map of these archives supports dm; the rotation is empty\n" % shown))
        clean(label + ": rotation", out + err)

    status, out, err = run(d, "--levelshots", "o" + name, "--", archive)
    expect(label + ": levelshots", (status, out, err),
           (0, "%s.pk3: levelshots/mp_x.tga -> o%s/mp_x.png\n" % (shown, shown), ""))
    if not os.path.isfile(os.path.join(d, "o" + name, "mp_x.png")):
        problems.append(label + ": levelshots wrote no picture")

    status, out, err = run(d, "--", name + "gone.pk3")
    expect(label + ": message", (status, err), (1, "mapinfo: %sgone.pk3: No such file or directory\n" % shown))

print("\n".join(problems))
sys.exit(1 if problems else 0)
PY
then passed=$((passed + 1)); else echo "escaping: not one rule in every form"; failed=$((failed + 1)); fi

if [ -d "$fixtures/legacy" ]; then
  check "unknown method warns, naming archive and entry, goes on, and fails" 1 - \
    'za-unknown_method\.zip: scripts/mp_harbor\.arena: Zip Error: Unknown Compression Method' -- \
    "$fixtures/legacy/za-unknown_method.zip"
else
  echo "skipped: ../shared/fixtures/legacy is absent"
fi

# Encodings: what is printed is UTF-8; archive texts from their code page
# (Windows-1252 unless --codepage says otherwise), paths as the system gave them.
python3 - "$work" <<'PY'
import os, sys, zipfile
d = sys.argv[1]
os.makedirs(d + "/enc", exist_ok=True)
for name in ["\u041a\u0430\u0440\u0442\u0430.pk3".encode(), b"raw\xff.pk3"]:
    with zipfile.ZipFile(os.fsdecode(os.path.join(d.encode(), b"enc", name)), "w") as z:
        z.writestr("scripts/x.arena", b'map "mp_x"\nlongname "B\xe9ta \x80 \xca\xe0"\n')
PY
cd "$work/enc"
printf '%s\n' './raw\xFF.pk3: Call of Duty / United Offensive Archive' 'Contains 1 map' \
  '  Béta € Êà	mp_x	' '' './Карта.pk3: Call of Duty / United Offensive Archive' 'Contains 1 map' \
  '  Béta € Êà	mp_x	' >"$work/enc.txt"
check "encodings: UTF-8 path as it is, other bytes \\xNN, texts from Windows-1252" 0 "$work/enc.txt" - -- .
printf '%s\n' 'archive,kind,mapName,longName,dm,tdm,ctf,sd,hq,bel,re,checksum' \
  "./Карта.pk3,cod1,mp_x,Bйta Ђ Ка,0,0,0,0,0,0,0,$(python3 "$repo/tests/cli/engine_checksum.py" ./Карта.pk3)" \
  >"$work/enc.csv"
check "encodings: --codepage 1251, CSV in UTF-8" 0 "$work/enc.csv" - -- --csv --codepage 1251 ./Карта.pk3
check "encodings: JSON" 0 - - -- --json .
python3 - "$work/out" <<'PY' || { echo "encodings: JSON wrong"; failed=$((failed + 1)); }
import json, os, sys
listing = json.load(open(sys.argv[1], encoding="utf-8"))
assert [a["path"] for a in listing] == ["./raw\\xFF.pk3", "./\u041a\u0430\u0440\u0442\u0430.pk3"], listing
# The path is the file's own name: a script can open it.
assert os.path.isfile(listing[1]["path"])
assert listing[1]["maps"][0]["longName"] == "B\u00e9ta \u20ac \u00ca\u00e0", listing[0]["maps"]
PY
check "encodings: a code page the tool lacks" 2 - "^mapinfo: --codepage: no code page 932 here" -- --codepage 932 .
cd "$samples"

# Archives that are not what they claim: no ZIP at all, or entries that cannot be read.
python3 - "$work" <<'PY'
import struct, sys, zipfile
d = sys.argv[1]
open(d + "/text.pk3", "w").write("not an archive\n")
zipfile.ZipFile(d + "/empty.pk3", "w").close()
with zipfile.ZipFile(d + "/unread.pk3", "w") as z:
    for name in ["a.arena", "secret.arena", "bad.arena", "secret2.arena"]:
        z.writestr(name, 'map "mp_%s"\n' % name.split(".")[0])
b = bytearray(open(d + "/unread.pk3", "rb").read())
def headers(signature):
    k = b.find(signature)
    while k >= 0:
        yield k
        k = b.find(signature, k + 4)
for local, central in zip(headers(b"PK\3\4"), headers(b"PK\1\2")):
    name = bytes(b[central + 46:central + 46 + struct.unpack_from("<H", b, central + 28)[0]])
    if name.startswith(b"secret"):
        b[local + 6] |= 1; b[central + 8] |= 1
    if name == b"bad.arena":
        b[local + 14] ^= 0xFF; b[central + 16] ^= 0xFF
open(d + "/unread.pk3", "wb").write(bytes(b))
PY
cd "$work"
check "not a ZIP archive: said, and no listing" 1 /dev/null '^mapinfo: text\.pk3: not a ZIP archive$' -- text.pk3
[ "$(wc -l <"$work/err")" -eq 1 ] || { echo "not a ZIP: more than one line"; cat "$work/err"; failed=$((failed + 1)); }
printf 'empty.pk3: Call of Duty / United Offensive Archive\nContains 0 maps\n' >"$work/empty.txt"
check "an archive of no entries is one" 0 "$work/empty.txt" - -- empty.pk3
printf '%s\n' 'mapinfo: unread.pk3: secret.arena: encrypted; not read' \
  'mapinfo: unread.pk3: bad.arena: its bytes do not match their CRC-32; not read' \
  'mapinfo: unread.pk3: secret2.arena: encrypted; not read' >"$work/unread.txt"
check "unreadable entries: each warned, the rest listed, status 1" 1 - - -- unread.pk3
diff -u "$work/unread.txt" "$work/err" || { echo "unreadable entries: stderr differs"; failed=$((failed + 1)); }
grep -q 'mp_a' "$work/out" || { echo "unreadable entries: mp_a not listed"; failed=$((failed + 1)); }
check "json: warnings on the archive, an error object with no maps" 1 - - -- --json unread.pk3 text.pk3
python3 - "$work/out" <<'PY' || { echo "json: warnings or error object wrong"; failed=$((failed + 1)); }
import json, sys
unread, text = json.load(open(sys.argv[1]))
assert [m["mapName"] for m in unread["maps"]] == ["mp_a"], unread
assert unread["warnings"] == ["secret.arena: encrypted; not read",
                              "bad.arena: its bytes do not match their CRC-32; not read",
                              "secret2.arena: encrypted; not read"], unread["warnings"]
assert text == {"path": "text.pk3", "error": "not a ZIP archive", "isCod2": False, "kind": "cod1", "checksum": None, "count": 0, "maps": [],
                "warnings": []}, text
PY
cd "$samples"

# The kind as CSV names it, in JSON too; an archive that cannot be read has
# no CSV row, and its JSON error object names the kind its name gives.
if ! python3 - "$mapinfo" "$work/kinds" <<'PY'; then failed=$((failed + 1)); else passed=$((passed + 1)); fi
import json, os, subprocess, sys, zipfile
mapinfo, top = sys.argv[1], sys.argv[2]
os.makedirs(top)
cases = [("a.pk3", "cod1"), ("b.PK3", "cod1"), ("c.iwd", "cod2"), ("d.IWD", "cod2"),
         ("broken.pk3", "cod1"), ("broken.IWD", "cod2"), ("missing.iwd", "cod2")]
for name, kind in cases:
    if name.startswith("missing"):
        continue
    if name.startswith("broken"):
        open(os.path.join(top, name), "wb").write(b"no zip")
        continue
    with zipfile.ZipFile(os.path.join(top, name), "w") as z:
        z.writestr("scripts/m.arena", '{\nmap "mp_m"\ngametype "dm"\n}\n')
names = [n for n, _ in cases]
run = lambda form: subprocess.run([mapinfo, form, *names], cwd=top, capture_output=True, timeout=60)
csv = {row.split(",")[0]: row.split(",")[1] for row in run("--csv").stdout.decode().splitlines()[1:]}
listing = {a["path"]: a for a in json.loads(run("--json").stdout)}
bad = []
for name, kind in cases:
    got = listing[name]
    unread = "error" in got
    if got.get("kind") != kind or csv.get(name) != (None if unread else kind):
        bad.append((name, kind, got.get("kind", "(none)"), csv.get(name)))
    if got.get("isCod2") != (kind == "cod2"):
        bad.append((name, "isCod2", got["isCod2"]))
if bad:
    print("json kind: (name, expected, json, csv):", bad)
    sys.exit(1)
PY

# Pictures: what the listings say of them, and --levelshots. The pictures are
# drawn and encoded by ImageMagick here, so that no decoder of ours checks itself.
if command -v convert >/dev/null 2>&1; then
  shots="$work/shots"
  mkdir -p "$shots"
  convert -size 64x48 gradient:red-blue "$shots/a.jpg"
  convert -size 32x16 gradient:green-white -compress RLE "$shots/b.tga"
  convert -size 20x12 xc:yellow -define dds:compression=dxt1 -define dds:mipmaps=0 "$shots/c.dds"
  convert -size 8x6 xc:yellow "$shots/c.tga"
  python3 - "$shots" <<'PY'
import sys, zipfile
d = sys.argv[1]
maps = ["mp_a", "mp_b", "mp_c", "mp_damaged", "mp_cut", "mp_none", "../x", "/abs", "c:x", "con"]
with zipfile.ZipFile(d + "/shots.pk3", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("scripts/shots.arena", "".join('{\nmap "%s"\n}\n' % m for m in maps))
    z.write(d + "/a.jpg", "levelshots/mp_a.jpg")
    z.write(d + "/b.tga", "LevelShots\\MP_B.TGA")
    z.write(d + "/c.dds", "levelshots/mp_c.dds")
    # A header that promises 16 x 16 pixels and holds none.
    z.writestr("levelshots/mp_damaged.tga", b"\0\0\2" + b"\0" * 9 + b"\x10\0\x10\0\x18\0")
    # A JPEG cut short: its header is whole, its end marker gone.
    z.writestr("levelshots/mp_cut.jpg", open(d + "/a.jpg", "rb").read()[:-2])
    for hostile in ["levelshots/../x.jpg", "levelshots//abs.jpg", "levelshots/c:x.jpg", "levelshots/con.jpg"]:
        z.write(d + "/a.jpg", hostile)
PY
  cd "$shots"
  cat >"$work/shots.txt" <<'TXT'
shots.pk3: Call of Duty / United Offensive Archive
Contains 10 maps
  	mp_a	
    level shot: levelshots/mp_a.jpg (64x48)
  	mp_b	
    level shot: LevelShots\MP_B.TGA (32x16)
  	mp_c	
    level shot: levelshots/mp_c.dds (20x12)
  	mp_damaged	
  	mp_cut	
  	mp_none	
  	../x	
  	/abs	
  	c:x	
    level shot: levelshots/c:x.jpg (64x48)
  	con	
    level shot: levelshots/con.jpg (64x48)
TXT
  check "text: a level shot line under each map that has a sound one" 1 "$work/shots.txt" \
    '^mapinfo: shots\.pk3: levelshots/mp_cut\.jpg: the picture is damaged$' -- shots.pk3
  check "json: each map's level shot or null" 1 - - -- --json shots.pk3
  python3 - "$work/out" <<'PY' || { echo "json: level shots wrong"; failed=$((failed + 1)); }
import json, sys
maps = json.load(open(sys.argv[1]))[0]["maps"]
shots = {m["mapName"]: m["levelshot"] for m in maps}
assert shots["mp_a"] == {"entry": "levelshots/mp_a.jpg", "format": "jpeg", "width": 64, "height": 48}, shots["mp_a"]
assert shots["mp_b"] == {"entry": "LevelShots\\MP_B.TGA", "format": "tga", "width": 32, "height": 16}, shots["mp_b"]
assert shots["mp_c"] == {"entry": "levelshots/mp_c.dds", "format": "dds", "width": 20, "height": 12}, shots["mp_c"]
assert shots["mp_damaged"] is None and shots["mp_cut"] is None and shots["mp_none"] is None and shots["../x"] is None, shots
PY

  mkdir -p "$work/outside"
  check "levelshots: each picture written, names that are no plain file name refused" 1 - \
    'levelshots/con\.jpg: con: the map.s name is not a plain file name' -- --levelshots out shots.pk3
  grep -q 'c:x: the map.s name is not a plain file name' "$work/err" ||
    { echo "levelshots: c:x not refused"; failed=$((failed + 1)); }
  grep -q 'mp_damaged: the picture is damaged' "$work/err" ||
    { echo "levelshots: the damaged picture not reported"; failed=$((failed + 1)); }
  grep -q 'mp_cut: the picture is damaged' "$work/err" ||
    { echo "levelshots: the JPEG cut short not reported"; failed=$((failed + 1)); }
  printf '%s\n' 'shots.pk3: levelshots/mp_a.jpg -> out/mp_a.jpg' \
    'shots.pk3: LevelShots\MP_B.TGA -> out/mp_b.png' 'shots.pk3: levelshots/mp_c.dds -> out/mp_c.png' \
    >"$work/written.txt"
  diff -u "$work/written.txt" "$work/out" || { echo "levelshots: what was written"; failed=$((failed + 1)); }
  [ "$(cd out && ls | sort | tr '\n' ' ')" = "mp_a.jpg mp_b.png mp_c.png " ] ||
    { echo "levelshots: the folder holds $(ls out)"; failed=$((failed + 1)); }
  [ ! -e "$shots/x.jpg" ] && [ ! -e /abs.jpg ] && [ ! -e "$shots/x.png" ] ||
    { echo "levelshots: a file outside the folder"; failed=$((failed + 1)); }
  cmp -s out/mp_a.jpg a.jpg || { echo "levelshots: the JPEG is not its own bytes"; failed=$((failed + 1)); }
  # Exactly ImageMagick's pixels for the lossless kind; DXT1's within its rounding.
  for pair in "mp_b.png b.tga 0" "mp_c.png c.dds 8"; do
    set -- $pair
    python3 - "out/$1" "$2" "$3" <<'PY' || { echo "levelshots: $1 differs from $2"; failed=$((failed + 1)); }
import subprocess, sys
def rgba(path):
    # TGA files say which way up they are; ImageMagick reads them as stored unless asked.
    return subprocess.run(["convert", path, "-auto-orient", "-depth", "8", "rgba:-"], check=True, capture_output=True).stdout
ours, theirs, tolerance = rgba(sys.argv[1]), rgba(sys.argv[2]), int(sys.argv[3])
assert len(ours) == len(theirs), (len(ours), len(theirs))
worst = max(abs(a - b) for a, b in zip(ours, theirs))
assert worst <= tolerance, worst
PY
  done

  # A run again finds its own files: the same bytes are fine, different ones need --force.
  check "levelshots: the same file already there is fine" 1 - - -- --levelshots out shots.pk3
  grep -qx 'shots.pk3: levelshots/mp_a.jpg -> out/mp_a.jpg (already there)' "$work/out" ||
    { echo "levelshots: the file already there not listed"; cat "$work/out"; failed=$((failed + 1)); }
  ! grep -q 'exists' "$work/err" || { echo "levelshots: the same bytes refused"; failed=$((failed + 1)); }
  printf 'x' >>out/mp_a.jpg
  check "levelshots: a different file already there is kept" 1 - \
    'out/mp_a\.jpg: exists \(--force replaces it\)' -- --levelshots out shots.pk3
  check "levelshots: --force replaces it" 1 - - -- --levelshots out --force shots.pk3
  grep -q 'mp_a.jpg -> out/mp_a.jpg' "$work/out" || { echo "levelshots: --force wrote nothing"; failed=$((failed + 1)); }
  # A link planted under a map's name does not lead the tool elsewhere, even with --force.
  rm out/mp_b.png && ln -s "$work/outside/planted.png" out/mp_b.png
  check "levelshots: a planted link is not followed" 1 - 'out/mp_b\.png: ' -- --levelshots out --force shots.pk3
  [ ! -e "$work/outside/planted.png" ] || { echo "levelshots: wrote through a link"; failed=$((failed + 1)); }
  # Nor does a link to a file there, nor a FIFO, which is never opened: each is
  # refused, with or without --force, and left as it was.
  rm out/mp_b.png out/mp_c.png
  echo 'not a picture' >"$work/outside/kept.png"
  ln -s "$work/outside/kept.png" out/mp_b.png
  mkfifo out/mp_c.png
  for force in "" --force; do
    check "levelshots ${force:-without --force}: a link and a FIFO at pictures' names" 1 - \
      'out/mp_c\.png: not a regular file' -- --levelshots out $force shots.pk3
    grep -q 'out/mp_b\.png: a symbolic link' "$work/err" ||
      { echo "levelshots ${force:-without --force}: the link not refused"; cat "$work/err"; failed=$((failed + 1)); }
    [ -L out/mp_b.png ] && [ -p out/mp_c.png ] && [ "$(cat "$work/outside/kept.png")" = 'not a picture' ] ||
      { echo "levelshots ${force:-without --force}: the link or the FIFO changed"; ls -l out; failed=$((failed + 1)); }
  done
  rm out/mp_b.png out/mp_c.png
  # A file replaced keeps its mode; a write that fails (past a file size limit
  # of 0 here) leaves the old file whole. The messages go through a pipe, which
  # the limit does not bound.
  printf 'x' >>out/mp_a.jpg
  cp out/mp_a.jpg "$work/older.jpg"
  (trap '' XFSZ; ulimit -f 0; exec timeout 60 "$mapinfo" --levelshots out --force shots.pk3) 2>&1 |
    cat >"$work/err"
  [ "${PIPESTATUS[0]}" -eq 1 ] && grep -q 'out/mp_a\.jpg: File too large' "$work/err" ||
    { echo "levelshots: a failing write not told"; cat "$work/err"; failed=$((failed + 1)); }
  cmp -s out/mp_a.jpg "$work/older.jpg" || { echo "levelshots: a failing write hurt the old file"; failed=$((failed + 1)); }
  chmod 600 out/mp_a.jpg
  check "levelshots: --force keeps the mode of a file it replaces" 1 - - -- --levelshots out --force shots.pk3
  [ "$(stat -c %a out/mp_a.jpg)" = 600 ] && cmp -s out/mp_a.jpg a.jpg ||
    { echo "levelshots: replaced as $(stat -c %a out/mp_a.jpg)"; failed=$((failed + 1)); }
  [ "$(cd out && ls -A | tr '\n' ' ')" = "mp_a.jpg mp_b.png mp_c.png " ] ||
    { echo "levelshots: the folder holds $(ls -A out)"; failed=$((failed + 1)); }
  check "--force alone is a usage error" 2 - '--force goes with --levelshots' -- --force shots.pk3

  # One picture per map name, the one the game shows: that of the archive
  # whose file name sorts last, whatever the pictures' kinds and the scan's order.
  python3 - "$shots" <<'PY'
import os, sys, zipfile
d = sys.argv[1]
os.makedirs(d + "/game", exist_ok=True)
for archive, entry, source in [("Z_last.pk3", "levelshots/mp_w.tga", "b.tga"),
                               ("a_first.pk3", "levelshots/mp_w.jpg", "a.jpg")]:
    with zipfile.ZipFile(d + "/game/" + archive, "w") as z:
        z.writestr("scripts/mp_w.arena", 'map "mp_w"\n')
        z.write(d + "/" + source, entry)
PY
  check "levelshots: the winner's picture alone" 0 - - -- --levelshots won game/a_first.pk3 game
  [ "$(cat "$work/out")" = 'game/Z_last.pk3: levelshots/mp_w.tga -> won/mp_w.png' ] &&
    [ "$(ls won)" = mp_w.png ] || { echo "levelshots: not the winner's alone:"; cat "$work/out"; ls won; failed=$((failed + 1)); }
  check "levelshots: a rerun exits 0" 0 - - -- --levelshots won game
  # A later archive's picture hides the describing archive's own; a hidden
  # description's maps show none.
  python3 - "$shots" <<'PY'
import os, sys, zipfile
d = sys.argv[1]
os.makedirs(d + "/hide", exist_ok=True)
for archive, entries in [
        ("a.pk3", [("scripts/h.arena", 'map "mp_h"\n'), ("scripts/a.arena", 'map "mp_gone"\n'),
                   ("levelshots/mp_h.tga", "b.tga"), ("levelshots/mp_gone.jpg", "a.jpg")]),
        ("zz_shot.pk3", [("LEVELSHOTS/MP_H.TGA", "c.tga")]),
        ("zz_null.pk3", [("scripts/a.arena", None)])]:
    with zipfile.ZipFile(d + "/hide/" + archive, "w") as z:
        for entry, source in entries:
            if source is None:
                z.writestr(entry, "// nulled\n")
            elif source.endswith((".tga", ".jpg")):
                z.write(d + "/" + source, entry)
            else:
                z.writestr(entry, source)
PY
  check "levelshots: the winning copy of the picture, of winning descriptions only" 0 - - -- \
    --levelshots hidden hide
  [ "$(cat "$work/out")" = 'hide/zz_shot.pk3: LEVELSHOTS/MP_H.TGA -> hidden/mp_h.png' ] &&
    [ "$(ls hidden)" = mp_h.png ] ||
    { echo "levelshots: not the winning copies alone:"; cat "$work/out"; ls hidden; failed=$((failed + 1)); }
  # The winning copy damaged: told as the listing tells it, and the earlier copy not written instead.
  python3 - "$shots" <<'PY'
import os, sys, zipfile
d = sys.argv[1]
os.makedirs(d + "/hide2", exist_ok=True)
with zipfile.ZipFile(d + "/hide2/a.pk3", "w") as z:
    z.writestr("scripts/d.arena", 'map "mp_d"\n')
    z.write(d + "/a.jpg", "levelshots/mp_d.jpg")
with zipfile.ZipFile(d + "/hide2/zz_bad.pk3", "w") as z:
    z.writestr("levelshots/mp_d.jpg", open(d + "/a.jpg", "rb").read()[:40])
PY
  check "levelshots: a damaged winning copy is told, no other written" 1 /dev/null \
    '^mapinfo: hide2/zz_bad\.pk3: levelshots/mp_d\.jpg: mp_d: the picture is damaged; not written$' -- \
    --levelshots hidden2 hide2
  [ -z "$(ls hidden2)" ] || { echo "levelshots: wrote $(ls hidden2)"; failed=$((failed + 1)); }
  check "--levelshots needs its folder" 2 - '--levelshots needs a folder' -- --levelshots
  cd "$samples"
elif [ "${ZMI_REQUIRE_TOOLS:-}" = 1 ]; then
  # Where every tool is required, a missing one must not pass for a green run.
  echo "the picture cases need ImageMagick's convert, and ZMI_REQUIRE_TOOLS=1"
  failed=$((failed + 1))
else
  echo "skipped: the picture cases need ImageMagick's convert"
fi

# One verdict on a picture in every form: the listing, JSON and --levelshots
# warn of each picture they leave out, in the same words, naming its entry;
# the pictures of an archive share one budget, past which they are not checked
# (said once of the archive). The pictures are one colour each, uncompressed
# TGA, so that they are large but the archives small.
verdicts="$work/verdicts"
mkdir -p "$verdicts"
python3 - "$verdicts" <<'PY'
import struct, sys, zipfile
d = sys.argv[1]
def tga(side):
    return b"\0\0\2" + b"\0" * 9 + struct.pack("<HHBB", side, side, 24, 0) + b"\x40" * (3 * side * side)
def archive(name, maps, pictures):
    with zipfile.ZipFile(d + "/" + name, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("scripts/maps.arena", "".join('{\nmap "%s"\n}\n' % m for m in maps))
        for entry, data, method in pictures:
            z.writestr(entry, data, method)
D, S = zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED
# 2400 x 2400 at 24 bits: over 16 MiB.
archive("over.pk3", ["mp_over", "mp_ok"],
        [("levelshots/mp_over.tga", tga(2400), D), ("levelshots/mp_ok.tga", tga(4), D)])
archive("damaged.pk3", ["mp_header", "mp_crc", "mp_ok"],
        [("levelshots/mp_header.tga", b"\0\0\2" + b"\0" * 9 + b"\x10\0\x10\0\x18\0", D),
         ("levelshots/mp_crc.tga", tga(8)[:-1] + b"\x41", S), ("levelshots/mp_ok.tga", tga(4), D)])
# A stored picture whose last byte is changed after its CRC-32 was taken.
with open(d + "/damaged.pk3", "r+b") as f:
    data = f.read()
    at = data.index(b"\x40" * 191 + b"\x41")
    f.seek(at + 191)
    f.write(b"\x40")
# 65 maps of 1024 x 1024 at 24 bits (3 MiB each): 21 fit 64 MiB.
archive("budget.pk3", ["mp_%02d" % i for i in range(65)],
        [("levelshots/mp_%02d.tga" % i, tga(1024), D) for i in range(65)])
PY
cd "$verdicts"
# The archive # the maps whose pictures are shown and written # its warnings,
# in the order found, each "ENTRY|REASON" or "|REASON" (of the archive itself).
while IFS='#' read -r archive shown expected; do
  IFS=';' read -ra lines <<< "$expected"
  : >"$work/listed.txt"
  : >"$work/exported.txt"
  : >"$work/json.txt"
  for line in "${lines[@]}"; do
    entry=${line%%|*} reason=${line#*|}
    if [ -n "$entry" ]; then
      map=${entry#levelshots/} && map=${map%.tga}
      echo "mapinfo: $archive: $entry: $reason" >>"$work/listed.txt"
      echo "mapinfo: $archive: $entry: $map: $reason; not written" >>"$work/exported.txt"
      echo "$entry: $reason" >>"$work/json.txt"
    else
      echo "mapinfo: $archive: $reason" | tee -a "$work/listed.txt" >>"$work/exported.txt"
      echo "$reason" >>"$work/json.txt"
    fi
  done
  check "verdicts: $archive listed, each picture left out warned of" 1 - - -- "$archive"
  diff -u "$work/listed.txt" "$work/err" || { echo "verdicts: $archive: the listing's warnings"; failed=$((failed + 1)); }
  [ "$(sed -n 's/^    level shot: levelshots\/\(.*\)\.tga .*/\1/p' "$work/out" | tr '\n' ' ')" = "$shown " ] ||
    { echo "verdicts: $archive: the listing shows other pictures"; cat "$work/out"; failed=$((failed + 1)); }
  check "verdicts: $archive in JSON, the same warnings" 1 - - -- --json "$archive"
  diff -u "$work/listed.txt" "$work/err" || { echo "verdicts: $archive: JSON's standard error"; failed=$((failed + 1)); }
  python3 - "$work/out" "$work/json.txt" "$shown" <<'PY' || { echo "verdicts: $archive: JSON"; failed=$((failed + 1)); }
import json, sys
archive = json.load(open(sys.argv[1]))[0]
assert archive["warnings"] == open(sys.argv[2]).read().splitlines(), archive["warnings"]
shown = [m["mapName"] for m in archive["maps"] if m["levelshot"]]
assert shown == sys.argv[3].split(), shown
PY
  rm -rf "$work/verdict-out"
  check "verdicts: $archive --levelshots, the same reasons" 1 - - -- --levelshots "$work/verdict-out" "$archive"
  diff -u "$work/exported.txt" "$work/err" || { echo "verdicts: $archive: --levelshots' reasons"; failed=$((failed + 1)); }
  [ "$(cd "$work/verdict-out" && ls | sed 's/\.png$//' | tr '\n' ' ')" = "$shown " ] ||
    { echo "verdicts: $archive: --levelshots wrote $(ls "$work/verdict-out")"; failed=$((failed + 1)); }
done <<CASES
over.pk3#mp_ok#levelshots/mp_over.tga|the picture is over the 16 MiB limit
damaged.pk3#mp_ok#levelshots/mp_header.tga|the picture is damaged;levelshots/mp_crc.tga|the picture is damaged
budget.pk3#$(printf 'mp_%02d ' $(seq 0 20) | sed 's/ $//')#|Further pictures not checked: over 130 reads or 64 MiB
CASES
cd "$samples"

# Folders: their archives found by extension in any case, in byte order of
# their paths, read in parallel and reported in that order.
cd "$work"
PYTHONPATH="$repo/tests/cli" python3 - <<'PY'
import functools, os, zipfile
import zipped
archive = functools.partial(zipped.archive, compression=zipfile.ZIP_DEFLATED)
def arena(*maps):
    return "".join('{\nmap "%s"\nlongname "%s"\ngametype "%s"\n}\n' % m for m in maps)
archive("scan/A.pk3", [("scripts/mp_one.arena", arena(("mp_one", "One", "dm sd")))])
archive("scan/B.pk3", [("scripts/b.arena", arena(("mp_alpha", "Alpha", "dm")))])
archive("scan/a.PK3", [("scripts/alpha_beta.arena", arena(("mp_alpha", "Alpha too", "dm tdm"), ("mp_beta", "Beta", "ctf")))])
archive("scan/c.iwd", [("scripts/c.arena", arena(("mp_gamma", "Gamma", "sd hq")))])
archive("scan/sub/z.pk3", [("SCRIPTS\\MP_ONE.Arena", arena(("mp_two", "Two", "sd")))])
archive("scan/sub/deeper/y.Iwd", [("scripts/y.arena", arena(("mp_delta", "Delta", "dm sd")))])
open("scan/notes.txt", "w").write("not an archive\n")
os.symlink("..", "scan/sub/loop")
archive('csv/q"uote,d.pk3', [("scripts/c.arena", arena(("mp_c", "Comma, here", "dm")))])
archive("broken/a.pk3", [("a.arena", arena(("mp_a", "A", "dm")))])
archive("broken/z.pk3", [("z.arena", arena(("mp_z", "Z", "dm")))])
good = open("broken/a.pk3", "rb").read()
# The central directory's signature spoilt: no directory to be read.
k = good.find(b"PK\x01\x02")
open("broken/m_damaged.pk3", "wb").write(good[:k] + b"XXXX" + good[k + 4:])
for i in range(60):
    archive("many/m%03d.pk3" % (59 - i), [("scripts/m.arena", arena(("mp_m%d" % i, "M %d" % i, "dm")))])
for i in range(201):
    archive("crowd/c%03d.pk3" % i, [("c.arena", 'map "mp_c%d"\n' % i)])
PY
listed() { grep -oE '^[a-z]+/[^:]*: Call' "$work/out" | sed 's/: Call$//' | tr '\n' ' '; }
check "a folder: its own archives, in byte order" 0 - - -- scan
[ "$(listed)" = "scan/A.pk3 scan/B.pk3 scan/a.PK3 scan/c.iwd " ] ||
  { echo "folder: listed $(listed)"; failed=$((failed + 1)); }
check "-r: sub-folders too, no link followed" 0 - - -- -r scan
[ "$(listed)" = "scan/A.pk3 scan/B.pk3 scan/a.PK3 scan/c.iwd scan/sub/deeper/y.Iwd scan/sub/z.pk3 " ] ||
  { echo "-r: listed $(listed)"; failed=$((failed + 1)); }
check "a folder expands in its argument's place" 0 - - -- scan/c.iwd scan scan/A.pk3
[ "$(listed)" = "scan/c.iwd scan/A.pk3 scan/B.pk3 scan/a.PK3 scan/c.iwd scan/A.pk3 " ] ||
  { echo "in place: listed $(listed)"; failed=$((failed + 1)); }
for form in "" --json --csv; do
  check "serial $form" 0 - - -- $form -r -j 1 many scan
  cp "$work/out" "$work/serial"
  check "parallel $form: the same bytes" 0 "$work/serial" - -- $form -r -j 8 many scan
done
check "-j needs a number from 1" 2 - '-j takes a number' -- -j 0 scan

printf '%s\n' 'archive,kind,mapName,longName,dm,tdm,ctf,sd,hq,bel,re,checksum' \
  "\"csv/q\"\"uote,d.pk3\",cod1,mp_c,\"Comma, here\",1,0,0,0,0,0,0,$(python3 \
    "$repo/tests/cli/engine_checksum.py" 'csv/q"uote,d.pk3')" >"$work/csv.txt"
check "csv: quoted fields" 0 "$work/csv.txt" - -- --csv csv

# scan/A.pk3 and scan/sub/z.pk3 share a description, but stand in two folders,
# which the game never loads together.
printf '%s\n' 'map mp_alpha: scan/B.pk3, scan/a.PK3 (the game uses scan/B.pk3)' >"$work/conflicts.txt"
check "conflicts: each folder's own, with the archive the game uses" 3 \
  "$work/conflicts.txt" - -- --conflicts -r -j 4 scan
cp "$work/conflicts.txt" "$work/conflicts1.txt"
check "conflicts: without -r only the folder's own" 3 "$work/conflicts1.txt" - -- --conflicts scan
check "conflicts: none" 0 /dev/null - -- --conflicts scan/A.pk3 scan/c.iwd scan/sub/deeper
# One file, however it is reached, is one archive and never in conflict with itself.
mkdir -p same && ln -sf ../scan/A.pk3 same/linked.pk3 && ln -f scan/A.pk3 same/hard.pk3
check "conflicts: one file named twice" 0 /dev/null - -- --conflicts scan/A.pk3 ./scan/A.pk3 scan//A.pk3
check "conflicts: one file through a link and a hard link" 0 /dev/null - -- --conflicts scan/A.pk3 same
check "conflicts: a folder and one of its own" 3 "$work/conflicts1.txt" - -- --conflicts scan scan/B.pk3 scan
# An incomplete check is no answer: an archive or a description that could not be read.
check "conflicts: an archive that could not be read" 1 - '^mapinfo: missing\.pk3: ' -- \
  --conflicts scan missing.pk3
check "conflicts: a description that could not be read" 1 - 'unread\.pk3: secret\.arena: encrypted' -- \
  --conflicts scan unread.pk3

echo 'set sv_mapRotation "gametype dm map mp_one map mp_alpha"' >"$work/rot.txt"
check "rotation: the maps of the game type, each once" 0 "$work/rot.txt" - -- --rotation dm scan
echo 'set sv_mapRotation "gametype sd map mp_one map mp_gamma map mp_delta map mp_two"' >"$work/rot.txt"
check "rotation: recursive" 0 "$work/rot.txt" - -- --rotation sd -r scan
check "rotation: the game type in any case" 0 "$work/rot.txt" - -- --rotation SD -r scan
# A map of a game that lacks the type, and a name the line cannot carry, are left
# out and said; so is a rotation left empty.
python3 - <<'PY'
import zipfile
with zipfile.ZipFile("rot2.iwd", "w") as z:
    z.writestr("scripts/x.arena", '{\nmap "mp_cod2"\ngametype "dm bel re"\n}\n{\nmap "mp two"\ngametype "dm"\n}\n')
PY
# An empty line would pass for a rotation: none is printed.
check "rotation: Call of Duty 2 has no bel" 1 /dev/null - -- --rotation bel rot2.iwd
printf '%s\n' 'mapinfo: rot2.iwd: mp_cod2: Call of Duty 2 has no bel; left out of the rotation' \
  'mapinfo: no map of these archives supports bel; the rotation is empty' >"$work/rot.err"
diff -u "$work/rot.err" "$work/err" || { echo "rotation: what was left out"; failed=$((failed + 1)); }
echo 'set sv_mapRotation "gametype dm map mp_cod2"' >"$work/rot.txt"
check "rotation: a name the line cannot carry" 0 "$work/rot.txt" \
  '^mapinfo: rot2\.iwd: mp two: a name the rotation line cannot carry; left out$' -- --rotation dm rot2.iwd

# The game's load order: names sorted with letters as capitals, so "_" after
# every letter, the last searched first; each description's winning copy
# alone is read, one of comments only hiding the maps of the others.
PYTHONPATH="$repo/tests/cli" python3 - <<'PY'
from zipped import archive
for name, map in [("Z_B.pk3", "mp_b"), ("z_a.pk3", "mp_a"), ("zzz_a.pk3", "mp_zzz")]:
    archive("order/" + name, [("scripts/x.arena", 'map "%s"\ngametype "dm"\n' % map),
                              ("scripts/%s.arena" % name[:-4], 'map "mp_same"\ngametype "sd"\n')])
archive("nulled/a.pk3", [("scripts/x.arena", 'map "mp_a"\ngametype "dm sd"\n'),
                         ("scripts/b.arena", 'map "mp_b"\ngametype "dm"\n')])
archive("nulled/zz_patch.pk3", [("SCRIPTS/X.ARENA", "// File Nulled for your Safety\n")])
for folder in ["game/base", "game/mod"]:
    archive(folder + "/x.pk3", [("scripts/x.arena", 'map "mp_x"\ngametype "dm"\n')])
archive("arenas/a.pk3", [("scripts/arenas.txt", '{ map "q3dm1" type "dm" }\n'),
                         ("scripts/x.arena", '{ map "oa_x" type "dm" }\n')])
archive("arenas/zz_b.pk3", [("SCRIPTS/ARENAS.TXT", '{ map "q3dm2" type "ffa dm" }\n')])
PY
printf '%s\n' 'map mp_same: order/Z_B.pk3, order/z_a.pk3, order/zzz_a.pk3 (the game uses order/Z_B.pk3)' \
  'entry scripts/x.arena: order/Z_B.pk3, order/z_a.pk3, order/zzz_a.pk3 (the game uses order/Z_B.pk3)' \
  >"$work/order.txt"
check "conflicts: the engine's load order, \"_\" after the letters" 3 "$work/order.txt" - -- --conflicts order
echo 'set sv_mapRotation "gametype dm map mp_b"' >"$work/rot.txt"
check "rotation: of the winning copy of each description" 0 "$work/rot.txt" - -- --rotation dm order
echo 'entry scripts/x.arena: nulled/a.pk3, nulled/zz_patch.pk3 (the game uses nulled/zz_patch.pk3)' \
  >"$work/nulled.txt"
check "conflicts: a description that names no map hides one that does" 3 "$work/nulled.txt" - -- \
  --conflicts nulled
echo 'set sv_mapRotation "gametype dm map mp_b"' >"$work/rot.txt"
check "rotation: no map of a hidden description" 0 "$work/rot.txt" - -- --rotation dm nulled
check "rotation: none when no map is left" 1 /dev/null 'no map of these archives supports sd; the rotation is empty' -- \
  --rotation sd nulled
check "conflicts: two folders are never loaded together" 0 /dev/null - -- --conflicts -r game
echo 'set sv_mapRotation "gametype dm map mp_x"' >"$work/rot.txt"
check "rotation: each folder's own, a map once" 0 "$work/rot.txt" - -- --rotation dm -r game
# The Quake III family's arenas.txt is a description as any other.
echo 'entry scripts/arenas.txt: arenas/a.pk3, arenas/zz_b.pk3 (the game uses arenas/zz_b.pk3)' \
  >"$work/arenas.txt"
check "conflicts: arenas.txt hides arenas.txt" 3 "$work/arenas.txt" - -- --conflicts arenas
echo 'set sv_mapRotation "gametype dm map oa_x map q3dm2"' >"$work/rot.txt"
check "rotation: the winning arenas.txt's maps" 0 "$work/rot.txt" - -- --rotation dm arenas

# --check: what the game makes of a folder. Each case a folder of archives
# made here, with what the check says of it, line for line.
python3 - "$work" <<'PY'
import os, sys, zipfile
work = sys.argv[1]
def archive(path, entries):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for e in entries:
            name, data = e[:2]
            z.writestr(zipfile.ZipInfo(name) if len(e) == 2 else e[2], data,
                       compress_type=e[3] if len(e) > 3 else zipfile.ZIP_DEFLATED)
def arena(*maps):
    return "".join('{\n\tmap "%s"\n\tlongname "%s"\n\tgametype "dm"\n}\n' % (m, m) for m in maps)
def whole(name, folder="check/", maps=None):
    maps = maps or [name]
    return [("scripts/%s.arena" % name, arena(*maps))] + \
        [(f, "x") for m in maps for f in ("maps/mp/%s.bsp" % m, "levelshots/%s.jpg" % m)]
def expect(case, *lines):
    open(os.path.join(work, "check_%s.txt" % case), "w").write("".join(l + "\n" for l in lines))
NF = "no archive of this folder carries its map file maps/mp/%s.bsp: the server cannot load it"
NS = "no archive of this folder carries a picture the game would show of it"
ND = "no description of this folder names the map: it never appears in the game's menu"

archive("check/clean/a.pk3", whole("mp_a") + [("readme.txt", "x")])
archive("check/clean/b.pk3", whole("mp_b"))
expect("clean")
# The Quake III family's map files stand right in maps/, its pictures are .tga first.
archive("check/quake/a.pk3", [("scripts/q.arena", '{\nmap "q3dm1"\n}\n'), ("maps/q3dm1.bsp", "x"),
                              ("levelshots/q3dm1.tga", "t")])
expect("quake")
# Its stock maps are described by arenas.txt alone, and a hidden copy of it is told too.
archive("check/arenas/a.pk3", [("scripts/arenas.txt", '{\nmap "q3dm1"\n}\n{\nmap "q3dm2"\n}\n'),
                               ("maps/q3dm1.bsp", "x"), ("levelshots/q3dm1.tga", "t"),
                               ("maps/q3dm2.bsp", "x"), ("levelshots/q3dm2.jpg", "j")])
archive("check/arenas/b.pk3", [("Scripts/Arenas.txt", '{\nmap "q3dm1"\n}\n{\nmap "q3dm2"\n}\n')])
expect("arenas", "check/arenas/a.pk3: scripts/arenas.txt: hidden by the copy in check/arenas/b.pk3,"
       " which the game reads instead")
# Call of Duty 2's load screen is the image its level file names.
archive("check/cod2/a.iwd", [("scripts/c.arena", '{\nmap "mp_c"\n}\n'), ("maps/mp/mp_c.d3dbsp", "x"),
                             ("maps/mp/mp_c.csv", "levelBriefing,brief_c\n"), ("images/brief_c.iwi", "i")])
archive("check/cod2/b.iwd", [("scripts/d.arena", '{\nmap "mp_d"\n}\n'), ("maps/mp/mp_d.d3dbsp", "x"),
                             ("images/loadscreen_mp_e.iwi", "i")])
expect("cod2", "check/cod2/b.iwd: scripts/d.arena: map mp_d: " + NS)

archive("check/missing/a.pk3", whole("mp_a") + [("scripts/b.arena", arena("mp_b")),
                                                 ("levelshots/mp_b.jpg", "j")])
expect("missing", "check/missing/a.pk3: scripts/b.arena: map mp_b: " + NF % "mp_b")
# The description in one archive, its files in another: one set.
archive("check/spread/a.pk3", [("scripts/a.arena", arena("mp_a", "mp_b"))])
archive("check/spread/b.pk3", [("maps/mp/mp_a.bsp", "x"), ("maps/mp/mp_b.bsp", "x"),
                               ("levelshots/mp_a.jpg", "j"), ("maps/mp/mp_orphan.bsp", "x")])
expect("spread", "check/spread/a.pk3: scripts/a.arena: map mp_b: " + NS,
       "check/spread/b.pk3: maps/mp/mp_orphan.bsp: map mp_orphan: " + ND)
# Entries the engine cannot read, though this reader does: another method
# than stored or deflated, and a local header of another name.
archive("check/unreadable/a.pk3", whole("mp_a")[:2] +
        [("levelshots/mp_a.jpg", "j", zipfile.ZipInfo("levelshots/mp_a.jpg"), zipfile.ZIP_BZIP2)])
archive("check/unreadable/b.pk3", whole("mp_b"))
data = open("check/unreadable/b.pk3", "rb").read()
at = data.index(b"maps/mp/mp_b.bsp")
open("check/unreadable/b.pk3", "wb").write(data[:at] + b"maps/mp/mp_X.bsp" + data[at + 16:])
expect("unreadable",
       "check/unreadable/a.pk3: levelshots/mp_a.jpg: map mp_a: the game cannot read it: its method is 12,"
       " and the game reads only stored (0) and deflated (8) entries",
       "check/unreadable/b.pk3: maps/mp/mp_b.bsp: map mp_b: the game cannot read it: its local header"
       " records another name than the directory")
# A later archive's copies hide a description, a map file and a picture,
# whatever their letter case; "_" sorts after the letters.
archive("check/hidden/z_new.pk3", whole("mp_a"))
archive("check/hidden/zz_old.pk3", [("Scripts/MP_A.arena", arena("mp_a")), ("maps/mp/MP_A.bsp", "x"),
                                   ("LEVELSHOTS/mp_a.jpg", "j")])
H = "hidden by the copy in check/hidden/z_new.pk3, which the game reads instead"
expect("hidden", "check/hidden/zz_old.pk3: LEVELSHOTS/mp_a.jpg: map mp_a: " + H,
       "check/hidden/zz_old.pk3: maps/mp/MP_A.bsp: map mp_a: " + H,
       "check/hidden/zz_old.pk3: Scripts/MP_A.arena: " + H)
# A description of comments only takes the other copy's maps out of the game.
archive("check/nulled/a.pk3", whole("mp_a"))
archive("check/nulled/zz.pk3", [("scripts/mp_a.arena", "// File Nulled for your Safety\n")])
expect("nulled", "check/nulled/a.pk3: scripts/mp_a.arena: hidden by the copy in check/nulled/zz.pk3,"
       " which the game reads instead",
       "check/nulled/a.pk3: maps/mp/mp_a.bsp: map mp_a: " + ND)
# What the game's code reads otherwise than the listing: a brace against a
# word, and a value on the line after its key.
archive("check/otherwise/a.pk3", whole("mp_a") + [("scripts/b.arena", "{map mp_b\n}\n"),
                                                   ("maps/mp/mp_b.bsp", "x"), ("levelshots/mp_b.jpg", "j"),
                                                   ("scripts/c.arena", '{\nmap\n"mp_c"\n}\n'),
                                                   ("maps/mp/mp_c.bsp", "x"), ("levelshots/mp_c.jpg", "j")]
        + [("scripts/big.arena", '{\nmap "mp_a"\n}\n' + "// padding\n" * 800),
           ("scripts/semi.arena", '{\nmap "mp_a"\nlongname "a;b"\n}\n')])
O = "check/otherwise/a.pk3: scripts/"
expect("otherwise",
       O + 'b.arena: line 1: the game reads no further: "{map" is one word to it, not a "{" that opens a block',
       O + 'c.arena: line 2: the game gives "map" the value <NULL>: a value must be on its key\'s line',
       O + 'c.arena: line 3: the game gives "mp_c" the value <NULL>: a value must be on its key\'s line',
       O + "big.arena: the game skips the whole description: it holds 8815 bytes, and the game reads"
       " none of 8192 bytes or more",
       O + 'semi.arena: map mp_a: line 3: the game refuses "longname": its value holds \';\'')
PY
while IFS='|' read -r name status args; do
  # shellcheck disable=SC2086
  check "check: $name" "$status" "$work/check_$name.txt" - -- --check $args
done <<'CASES'
clean|0|check/clean
quake|0|check/quake
arenas|3|check/arenas
cod2|3|check/cod2
missing|3|-j 1 check/missing
spread|3|check/spread
unreadable|3|check/unreadable
hidden|3|check/hidden
nulled|3|check/nulled
otherwise|3|check/otherwise
CASES
printf '%s\n' '[{"path": "check/spread/a.pk3", "entry": "scripts/a.arena", "map": "mp_b", "problem": "no-levelshot", "message": "no archive of this folder carries a picture the game would show of it"},' \
  ' {"path": "check/spread/b.pk3", "entry": "maps/mp/mp_orphan.bsp", "map": "mp_orphan", "problem": "no-description", "message": "no description of this folder names the map: it never appears in the game'"'"'s menu"}]' \
  >"$work/check.json"
check "check: json" 3 "$work/check.json" - -- --check --json check/spread
echo '[]' >"$work/check_none.json"
check "check: json, nothing found" 0 "$work/check_none.json" - -- --check --json check/clean
# Each folder is a set of its own: the mod's map file is described only in the base folder.
python3 - <<'PY'
import os, zipfile
for path, entries in [("checkr/base/a.pk3", [("scripts/a.arena", '{\nmap "mp_a"\n}\n'),
                                            ("levelshots/mp_a.jpg", "j")]),
                      ("checkr/mod/a.pk3", [("maps/mp/mp_a.bsp", "x")])]:
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w") as z:
        for name, data in entries:
            z.writestr(name, data)
PY
printf '%s\n' 'checkr/base/a.pk3: scripts/a.arena: map mp_a: no archive of this folder carries its map file maps/mp/mp_a.bsp: the server cannot load it' \
  "checkr/mod/a.pk3: maps/mp/mp_a.bsp: map mp_a: no description of this folder names the map: it never appears in the game's menu" \
  >"$work/checkr.txt"
check "check: -r, each folder its own set" 3 "$work/checkr.txt" - -- --check -r checkr
check "check: without -r, a folder's own archives only" 0 /dev/null - -- --check checkr
# An archive that could not be read makes the check incomplete, whatever was found.
check "check: an archive that could not be read" 1 "$work/check_missing.txt" '^mapinfo: nothere\.pk3: ' -- \
  --check check/missing nothere.pk3
check "check: a damaged archive" 1 - 'broken/m_damaged\.pk3: Not a valid zip file' -- --check broken
check "check: no listing form with it" 2 - '^mapinfo: --check goes with neither' -- --check --csv check/clean

# A folder that cannot be read is told as a folder, and the others are listed.
# Root reads every folder, so there the tool runs as nobody.
mkdir -p locked/shut && cp scan/A.pk3 locked/ && chmod 000 locked/shut
as=()
if [ "$(id -u)" -eq 0 ]; then chmod 755 "$work"; as=(setpriv --reuid=65534 --regid=65534 --clear-groups); fi
timeout 60 "${as[@]}" "$mapinfo" -r locked >"$work/out" 2>"$work/err"
got=$?
if [ "$got" -ne 1 ] || [ "$(cat "$work/err")" != 'mapinfo: locked/shut: the folder cannot be read: Permission denied' ] ||
  [ "$(listed)" != "locked/A.pk3 " ]; then
  echo "an unreadable folder: status $got, listed $(listed), stderr:"; cat "$work/err"; failed=$((failed + 1))
else passed=$((passed + 1)); fi
chmod 700 locked/shut

check "a damaged archive in a folder: reported, the others listed" 1 - \
  'broken/m_damaged\.pk3: Not a valid zip file' -- broken
[ "$(listed)" = "broken/a.pk3 broken/z.pk3 " ] ||
  { echo "damaged: listed $(listed)"; failed=$((failed + 1)); }
check "json: the damaged one has its error" 1 - - -- --json -j 3 broken
grep -q '"path": "broken/m_damaged.pk3", "error"' "$work/out" ||
  { echo "json: no error object"; failed=$((failed + 1)); }

# --checksums: each folder apart, its archives in the order the game searches
# them (the name the engine's compare sorts last first), each checksum worked
# out from the rule by a program of its own.
PYTHONPATH="$repo/tests/cli" python3 - <<'PY'
import os
from zipped import archive
archive("sums/zzz_a.pk3", [("a.txt", "a"), ("scripts/a.arena", 'map "mp_a"\n')])
archive("sums/z_a.pk3", [("empty/", ""), ("b.txt", "b"), ("nothing.txt", "")])
archive("sums/Z_B.pk3", [("c.txt", "c"), ("d.txt", "dd")])
archive("sums/sub/x.pk3", [("x.txt", "x")])
archive("sums-empty/e.pk3", [])
os.makedirs("sums-bad", exist_ok=True)
open("sums-bad/text.pk3", "w").write("no archive\n")
PY
sum() { python3 "$repo/tests/cli/engine_checksum.py" "$1"; }
for a in sums/Z_B.pk3 sums/z_a.pk3 sums/zzz_a.pk3; do echo "$(sum "$a") $a"; done >"$work/sums.txt"
check "checksums: a folder's archives, the one the game searches first first" 0 "$work/sums.txt" - \
  -- --checksums sums
{ cat "$work/sums.txt"; echo "$(sum sums/sub/x.pk3) sums/sub/x.pk3"; } >"$work/sums-r.txt"
check "checksums: -r, each folder apart" 0 "$work/sums-r.txt" - -- --checksums -r -j 3 sums
check "checksums: archives named one by one go with their folder's, each once" 0 \
  "$work/sums.txt" - -- --checksums sums/zzz_a.pk3 sums/Z_B.pk3 sums/z_a.pk3 sums/Z_B.pk3
{ echo "$(sum sums/sub/x.pk3) sums/sub/x.pk3"; cat "$work/sums.txt"; } >"$work/sums-x.txt"
check "checksums: folders in the order the scan meets them" 0 "$work/sums-x.txt" - \
  -- --checksums sums/sub/x.pk3 sums
# One folder however a path names it: the engine loads its archives together.
ln -s sums sums-link
{ echo "$(sum sums/Z_B.pk3) ./sums/Z_B.pk3"; echo "$(sum sums/z_a.pk3) sums-link/z_a.pk3"
  echo "$(sum sums/zzz_a.pk3) sums/zzz_a.pk3"; } >"$work/sums-l.txt"
check "checksums: one folder named three ways is one folder" 0 "$work/sums-l.txt" - \
  -- --checksums sums/zzz_a.pk3 ./sums/Z_B.pk3 sums-link/z_a.pk3
echo "-956940105 sums-empty/e.pk3" >"$work/sums-e.txt"
check "checksums: an archive of no entries" 0 "$work/sums-e.txt" - -- --checksums sums-empty
check "checksums: an archive that cannot be read is told, the others printed, status 1" 1 \
  "$work/sums.txt" '^mapinfo: sums-bad/text\.pk3: not a ZIP archive$' \
  -- --checksums sums sums-bad missing.pk3
grep -qx 'mapinfo: missing\.pk3: No such file or directory' "$work/err" ||
  { echo "checksums: the missing one not told"; failed=$((failed + 1)); }
check "checksums: a damaged directory" 1 - 'broken/m_damaged\.pk3: Not a valid zip file' \
  -- --checksums broken
check "checksums: no other form with it" 2 /dev/null '^mapinfo: --checksums replaces the listing' \
  -- --checksums --json sums

check "many archives, standard error no terminal: no progress" 0 - - -- crowd
[ ! -s "$work/err" ] || { echo "progress without a terminal:"; cat "$work/err"; failed=$((failed + 1)); }
python3 - "$mapinfo" <<'PY' || { echo "progress on a terminal"; failed=$((failed + 1)); }
import os, pty, subprocess, sys
master, slave = pty.openpty()
p = subprocess.run([sys.argv[1], "crowd"], stdout=subprocess.DEVNULL, stderr=slave, timeout=60)
os.close(slave)
seen = b""
while True:
    try:
        chunk = os.read(master, 65536)
    except OSError:
        break
    if not chunk:
        break
    seen += chunk
assert p.returncode == 0, p.returncode
# At most ten counts a second, the first of them at once; the last one drawn cleared at the end.
import re
drawn = re.findall(rb"\rmapinfo: (\d+) of 201 archives", seen)
assert drawn and drawn[0] == b"1", seen[-200:]
last = b"mapinfo: %s of 201 archives" % drawn[-1]
assert seen.endswith(b"\r" + last + b"\r" + b" " * len(last) + b"\r"), seen[-80:]
PY
cd "$samples"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
