#!/usr/bin/env bash
# Sets up the machine, builds, and runs the demonstration report: it is recorded page by page,
# written as PDF and PNG pages, and printed to the current printer (the built-in PDF printer
# when no print server is there). Where the files went is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
OUT=${OUT_DIR:-$PWD/out}
mkdir -p "$OUT"
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="/tmp/runtime-$(id -u)"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then export QT_QPA_PLATFORM=offscreen; fi
exec "${BUILD_DIR:-build}/demos/reportdemo" --out "$OUT" "$@"
