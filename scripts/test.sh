#!/usr/bin/env bash
# Builds everything and runs every test suite (offscreen, no display needed),
# then builds the Debian package and checks it installed
# (scripts/check-package.sh, as root: through sudo when not root;
# CS_CHECK_PACKAGE=0 leaves that step out); then the Windows build and its
# tests under Wine, when the cross Qt is in the cache on this machine
# (scripts/build-windows.sh --toolchain builds it, once: it takes longer
# than a run may last); CS_WINDOWS=0 leaves that step out.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
cd "$here/build"
ctest --output-on-failure --timeout 900 -j "$(nproc)"
if [ "${CS_CHECK_PACKAGE:-1}" != 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO bash "$here/scripts/check-package.sh"
fi
. "$here/scripts/windows/common.sh"
if [ "${CS_WINDOWS:-1}" = 0 ]; then
  echo "Windows: skipped, CS_WINDOWS=0"
elif [ -f "$cs_stamp" ]; then
  bash "$here/scripts/build-windows.sh"
  bash "$here/scripts/test-windows.sh"
else
  echo "Windows: skipped, cross Qt not built (scripts/build-windows.sh --toolchain)"
fi
