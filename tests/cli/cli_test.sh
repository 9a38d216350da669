#!/usr/bin/env bash
# The mapinfo tool as a server admin runs it: output, warnings and exit status.
# usage: cli_test.sh MAPINFO SAMPLES_DIR FIXTURES_DIR
set -uo pipefail
mapinfo=$1 samples=$2 fixtures=$3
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
  if [ "$stderr" != - ] && ! grep -qE "$stderr" "$work/err"; then
    echo "$name: stderr lacks /$stderr/:"; cat "$work/err"; ok=0
  fi
  if [ "$ok" -eq 1 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
}

cd "$samples"
cat >"$work/pk3.txt" <<'TXT'
zarn_sample.pk3: Call of Duty / United Offensive Archive
Contains 3 maps
  Zarn Harbor	mp_zarn_harbor	Deathmatch, Team Deathmatch, Search And Destroy, Retrieval
  Rail Depot	mp_zarn_depot	Deathmatch, Team Deathmatch, Capture The Flag, Headquarters, Behind Enemy Lines
  Orchard at Dawn	mp_zarn_orchard	Deathmatch, Search And Destroy
TXT
check "text of a pk3" 0 "$work/pk3.txt" - -- zarn_sample.pk3

cat >"$work/two.json" <<'TXT'
[{"path": "zarn_sample.iwd", "isCod2": true, "count": 2, "maps": [{"longName": "Frozen Ridge", "mapName": "mp_zarn_ridge", "dm": true, "tdm": true, "ctf": true, "sd": true, "hq": true, "bel": false, "re": false}, {"longName": "Canal Locks", "mapName": "mp_zarn_canal", "dm": true, "tdm": true, "ctf": false, "sd": true, "hq": false, "bel": false, "re": false}]},
 {"path": "missing.pk3", "error": "Cannot open file \"PWD/missing.pk3\". No such file or directory"}]
TXT
sed -i "s|PWD|$PWD|" "$work/two.json"
check "json, one archive failing" 1 "$work/two.json" - -- --json zarn_sample.iwd missing.pk3

check "failure goes to stderr, the rest is listed" 1 - 'missing\.pk3: Cannot open file' -- missing.pk3 zarn_sample.pk3
grep -q 'Contains 3 maps' "$work/out" || { echo "listing after a failure missing"; failed=$((failed + 1)); }
check "no archive" 2 - 'usage: mapinfo' --
check "unknown option" 2 - 'unknown option --frobnicate' -- --frobnicate zarn_sample.pk3
check "help" 0 - - -- --help
grep -q -- '--json' "$work/out" || { echo "help does not explain --json"; failed=$((failed + 1)); }
check "option end" 1 - "Cannot open file \".*/--json\"" -- -- --json
check "json: the reason on stderr too" 1 - 'missing\.pk3: Cannot open file ".*/missing\.pk3"' -- \
  --json missing.pk3

# Only regular files are read: a FIFO would block the open, a device never ends.
mkfifo "$work/fifo.pk3"
check "a FIFO is refused without waiting" 1 - 'fifo\.pk3: Cannot open file ".*/fifo\.pk3"\. Illegal seek' \
  -- "$work/fifo.pk3"
check "a device is refused" 1 - 'Cannot open file "/dev/zero"\. No such device' -- /dev/zero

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

if [ -d "$fixtures/legacy" ]; then
  check "unknown method warns, naming archive and entry, and goes on" 0 - \
    'za-unknown_method\.zip: scripts/mp_harbor\.arena: Zip Error: Unknown Compression Method' -- \
    "$fixtures/legacy/za-unknown_method.zip"
else
  echo "skipped: ../shared/fixtures/legacy is absent"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
