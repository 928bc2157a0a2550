#!/usr/bin/env bash
# Sets up the machine, builds, and runs the demonstration program Quorvik on the sample
# database DRABBET (made on first use). Under a display the program's window opens: its
# button shows the report's preview. With no display the same report is rendered headless to
# PDF and PNG pages, and the script says where they went.
#
#   bash scripts/run.sh [--demo Quorvik|Tessivar|Drabbet|Munzel] [--out DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
DEMO=Quorvik
OUT=${OUT_DIR:-$PWD/out}
while [ $# -gt 0 ]; do
  case "$1" in
    --demo) DEMO=${2:?--demo needs a name}; shift 2 ;;
    --out) OUT=${2:?--out needs a folder}; shift 2 ;;
    *) echo "usage: bash scripts/run.sh [--demo Quorvik|Tessivar|Drabbet|Munzel] [--out DIR]" >&2; exit 2 ;;
  esac
done
case "$DEMO" in
  Quorvik|Tessivar|Drabbet|Munzel) ;;
  *) echo "run.sh: no demonstration named $DEMO (Quorvik, Tessivar, Drabbet, Munzel)" >&2; exit 2 ;;
esac
# Only what this script runs: the four programs, the sample database's writer and the headless
# renderer. The tests, fuzzers and benchmarks are built by scripts/test.sh.
VX_SETUP=--run bash scripts/build.sh Quorvik Tessivar Drabbet Munzel sampledb vxrender
BUILD=${BUILD_DIR:-build}
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="/tmp/runtime-$(id -u)"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
fi

# The sample database: the embedded SQLite file, unless the alias file points DRABBET elsewhere.
aliases="${XDG_CONFIG_HOME:-$HOME/.config}/vxreport/aliases.ini"
db="${XDG_DATA_HOME:-$HOME/.local/share}/vxreport/DRABBET.sqlite"
if ! { [ -f "$aliases" ] && grep -qi '^\[DRABBET\]' "$aliases"; } && [ ! -f "$db" ]; then
  "$BUILD/tools/sampledb"
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "$DEMO: press Button1 to preview the report; close the window to end the program."
  exec "$BUILD/demos/$DEMO"
fi
name=$(echo "$DEMO" | tr '[:upper:]' '[:lower:]')
mkdir -p "$OUT"
echo "No display: rendering $DEMO's report without a window."
"$BUILD/tools/vxrender" --demo "$DEMO" --pdf "$OUT/$name.pdf" --png "$OUT/$name.png"
echo "The pages are in $OUT/$name.pdf and $OUT/$name-N.png (N = page number)."
