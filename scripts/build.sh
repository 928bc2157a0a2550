#!/usr/bin/env bash
# Sets up the machine and builds into $BUILD_DIR (default: build): everything, or only the
# targets named on the command line (with what they need). VX_SETUP=--run installs only the
# packages that building and running the programs need (see scripts/setup.sh).
#
#   bash scripts/build.sh [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh ${VX_SETUP:-}
BUILD=${BUILD_DIR:-build}
# The run-only set leaves the test framework out: configure without the tests then, unless an
# earlier full setup brought it (so a build folder shared with scripts/test.sh keeps its tests).
tests=ON
if [ "${VX_SETUP:-}" = --run ] && ! dpkg-query -W -f='${Status}' libgtest-dev 2>/dev/null | grep -q 'install ok installed'; then
  tests=OFF
fi
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_TESTS=$tests >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$BUILD" -j"$(nproc)" "${targets[@]}"
