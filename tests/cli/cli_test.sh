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
  "$mapinfo" "$@" >"$work/out" 2>"$work/err"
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

if [ -d "$fixtures/legacy" ]; then
  check "unknown method warns and goes on" 0 - 'Zip Error: Unknown Compression Method' -- \
    "$fixtures/legacy/za-unknown_method.zip"
else
  echo "skipped: ../shared/fixtures/legacy is absent"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
