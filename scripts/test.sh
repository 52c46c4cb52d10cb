#!/usr/bin/env bash
# Builds everything and runs every test suite (offscreen, no display needed).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
cd "$here/build"
ctest --output-on-failure --timeout 900 -j "$(nproc)"
