#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test; then builds everything again
# with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan) and runs every test once
# more there (scripts/test-sanitized.sh). VX_SANITIZE_PASS=0 leaves out the second run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
status=0
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j"$(nproc)" --timeout 300 || status=$?
if [ "${VX_SANITIZE_PASS:-1}" != 0 ]; then
  echo "== the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer =="
  bash scripts/test-sanitized.sh || status=$?
fi
exit $status
