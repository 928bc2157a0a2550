#!/usr/bin/env bash
# Generates the API reference from the comments of the public headers (the ones
# `cmake --install` installs) with Doxygen, into $BUILD_DIR/apidoc/html (default build/).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" --target apidoc
if [ -s "$BUILD/apidoc/warnings.txt" ]; then
  echo "apidoc: Doxygen's remarks are in $BUILD/apidoc/warnings.txt"
fi
echo "apidoc: open $BUILD/apidoc/html/index.html"
