#!/usr/bin/env bash
# Runs the cross-built test programs (build-windows/) under Wine with Qt's
# offscreen platform, through ctest: its report, its totals, and a nonzero
# exit when a test fails. Builds first when build-windows/ has no tests yet.
#   scripts/test-windows.sh [ctest arguments, e.g. -R tst_yearlock]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/scripts/windows/common.sh"
out="$here/build-windows"
[ -f "$cs_stamp" ] || { echo "test-windows: the cross Qt is not built (scripts/build-windows.sh --toolchain)" >&2; exit 1; }
if [ ! -f "$out/CTestTestfile.cmake" ]; then
  bash "$here/scripts/build-windows.sh" --no-installer
fi

# Tests that need a tool of this machine's that a Windows program cannot
# start (node for the tax-code comparison, the shell scripts that fetch
# their references) run in the native suite only.
skip=(tst_codfis)
skip_re="$(IFS='|'; echo "^(${skip[*]})\$")"

export QT_QPA_PLATFORM=offscreen
export WINEPREFIX="${WINEPREFIX:-$out/wine}"
# One Wine server for the whole run, started once (its first start makes the prefix).
"$here/scripts/windows/wine-run.sh" cmd /c exit 0 >/dev/null 2>&1 || true
cd "$out"
start=$(date +%s)
status=0
ctest --output-on-failure --timeout 900 -j "${CS_WINDOWS_JOBS:-$(nproc)}" -E "$skip_re" "$@" || status=$?
echo "Windows tests under Wine: $(( $(date +%s) - start )) s (left to the native suite: ${skip[*]})"
exit $status
