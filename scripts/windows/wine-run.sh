#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine with the DLLs it needs on
# its path (the cross Qt, the libraries, the MinGW runtime): CMake's
# emulator for the build (the template is written by maketemplate.exe) and
# for ctest in build-windows/.
#   scripts/windows/wine-run.sh program.exe [arguments...]
# Environment: CS_WINDOWS_CACHE as for build-windows.sh; WINEPREFIX
# (default: build-windows/wine beside this tree).
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
. "$here/scripts/windows/common.sh"

export WINEPREFIX="${WINEPREFIX:-$here/build-windows/wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer dialogs when the prefix is made.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win64

dospath() { printf 'Z:%s' "${1//\//\\}"; }
paths=("$cs_qt/bin" "$cs_prefix/bin")
for d in /usr/lib/gcc/x86_64-w64-mingw32/*-posix /usr/x86_64-w64-mingw32/lib; do
  [ -d "$d" ] && paths+=("$d")
done
winepath=""
for p in "${paths[@]}"; do winepath+="$(dospath "$p");"; done
export WINEPATH="$winepath${WINEPATH:-}"
export QT_PLUGIN_PATH="$(dospath "$cs_qt/plugins")"

if [ ! -d "$WINEPREFIX" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  # One process makes the prefix; others wait for it.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -d "$WINEPREFIX" ]; then
    wineboot --init >/dev/null 2>&1 || true
    wineserver -w || true
  fi
  flock -u 9
fi
wine=wine
command -v wine >/dev/null 2>&1 || wine=wine64
exec "$wine" "$@"
