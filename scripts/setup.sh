#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent and non-interactive:
# packages already present are skipped, so a second run costs one dpkg query.
set -euo pipefail

# What building the library and running the demonstration programs needs.
RUN_PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-translations-l10n
  libqt6sql6-sqlite libqt6sql6-psql libqt6svg6 qt6-image-formats-plugins
  libcups2-dev libharfbuzz-dev libfreetype-dev libfontconfig-dev fontconfig
  libdeflate-dev libzint-dev libxlsxwriter-dev zlib1g-dev
  fonts-noto-cjk fonts-ipafont-gothic fonts-ipafont-mincho
)
# What the tests add: the fuzzers' compiler, private print and database servers, the test
# framework, a display server for the window tests and the tools that read output back.
TEST_PACKAGES=(
  clang libclang-rt-14-dev
  cups cups-client cups-filters printer-driver-cups-pdf
  googletest libgtest-dev libgmock-dev
  xvfb xauth poppler-utils qpdf zbar-tools python3-openpyxl sqlite3 doxygen
  postgresql
)
#   bash scripts/setup.sh          everything
#   bash scripts/setup.sh --run    only what scripts/run.sh needs
PACKAGES=("${RUN_PACKAGES[@]}")
if [ "${1:-}" != "--run" ]; then PACKAGES+=("${TEST_PACKAGES[@]}"); fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  # Do not let package scripts start services (cupsd, postgresql) on the host:
  # the tests start their own private instances.
  policy_added=0
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
    $SUDO chmod +x /usr/sbin/policy-rc.d
    policy_added=1
  fi
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  if [ $policy_added -eq 1 ]; then $SUDO rm -f /usr/sbin/policy-rc.d; fi
fi
echo "setup: all packages present"
