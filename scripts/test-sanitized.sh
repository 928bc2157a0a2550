#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into $ASAN_BUILD_DIR
# (default: build-asan) and runs every test there. A memory error, a leak or undefined
# behaviour ends the program that has it, so the test fails and names the place.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD=${ASAN_BUILD_DIR:-build-asan}
source scripts/sanitizers/env.sh
# -O1: the usual level for instrumented code; quicker to compile than -O2, with stacks that
# still read well. NDEBUG as in the normal build, so both runs test the same code.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_SANITIZE=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
# Left out here, run by the normal pass: the vxform tests that cap the tool's address space
# (RLIMIT_AS) to prove that damaged input cannot make it allocate without bound. An
# AddressSanitizer program cannot start under such a cap: its shadow memory alone reserves
# terabytes of address space. (The fuzz tests are not in this build at all: they are built
# with both sanitizers already.)
ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)" --timeout 600 \
  -E '^core[.]Vxform(Tool|DamagedInput|UnreadableInput)[.]'
