#!/usr/bin/env bash
# The Windows build, cross-compiled here with MinGW-w64.
#   scripts/build-windows.sh --toolchain   builds the cross Qt and libraries once
#                                          into the cache (scripts/windows/build-toolchain.sh)
#   scripts/build-windows.sh               builds both programs and the tests into
#                                          build-windows/ and packs the installer
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
if [ "${1:-}" = --toolchain ]; then
  exec bash "$here/scripts/windows/build-toolchain.sh"
fi
echo "not yet" >&2; exit 1
