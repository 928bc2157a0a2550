#!/usr/bin/env bash
# Sets up the machine, builds, and runs the demonstration report: it is recorded page by page,
# written as PDF and PNG pages, and printed to the first printer (the built-in PDF printer
# when no print server is there). Where the files went is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
OUT=${OUT_DIR:-$PWD/out}
mkdir -p "$OUT"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then export QT_QPA_PLATFORM=offscreen; fi
exec "$BUILD/demos/reportdemo" --out "$OUT" "$@"
