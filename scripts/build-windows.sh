#!/usr/bin/env bash
# The Windows build, cross-compiled here with MinGW-w64 (Debian's packages).
#
#   scripts/build-windows.sh --toolchain
#       builds, once, the cross Qt and the libraries into the cache
#       (scripts/windows/build-toolchain.sh; an hour or more)
#   scripts/build-windows.sh [--no-installer]
#       cross-builds both programs and the tests into build-windows/ and packs
#       build-windows/centroservizi-setup-<version>.exe with NSIS
#
# Environment: CS_WINDOWS_CACHE (the cache folder, default
# ${XDG_CACHE_HOME:-$HOME/.cache}/centroservizi-windows), CS_WINDOWS_JOBS.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
if [ "${1:-}" = --toolchain ]; then
  exec bash "$here/scripts/windows/build-toolchain.sh"
fi
installer=1
if [ "${1:-}" = --no-installer ]; then installer=0; fi
. "$here/scripts/windows/common.sh"
fail() { echo "build-windows: $*" >&2; exit 1; }
[ -f "$cs_stamp" ] || fail "the cross Qt is not built: run scripts/build-windows.sh --toolchain first"

out="$here/build-windows"
jobs="${CS_WINDOWS_JOBS:-$(nproc)}"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Configure and build. The programs the build runs (maketemplate) and the
# tests run under Wine through the emulator.
cmake -S "$here" -B "$out" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" -DCS_WINDOWS_PREFIX="$cs_cache" \
  -DCMAKE_BUILD_TYPE=Release -DCS_BUILD_BENCH=OFF \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$here/scripts/windows/wine-run.sh" \
  "${launcher[@]}"
cmake --build "$out" --target centroservizi dezovudezura -j"$jobs"
cmake --build "$out" -j"$jobs"

[ "$installer" = 1 ] || exit 0

# --- The installer's tree ---------------------------------------------------
# The layout of an install prefix, as the Debian package has it: the programs
# in bin\ (with the DLLs), the template in share\centroservizi\vuoto\ (the
# programs know they are installed by finding it there), Qt's plugins and
# Italian texts where Qt looks for them, beside bin\.
version="$(sed -n 's/^project(centroservizi VERSION \([^ )]*\).*/\1/p' "$here/CMakeLists.txt")"
[ -n "$version" ] || fail "no version in CMakeLists.txt"
stage="$out/stage"
rm -rf "$stage"
mkdir -p "$stage/bin" "$stage/share/centroservizi/vuoto" "$stage/plugins" "$stage/translations"
cp "$out/bin/centroservizi.exe" "$out/bin/dezovudezura.exe" "$stage/bin/"
cp "$out/bin/vuoto/archivio.db" "$stage/share/centroservizi/vuoto/"
# The platform, style, image and print plugins the programs load.
for p in platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qico.dll \
         imageformats/qjpeg.dll imageformats/qgif.dll; do
  [ -f "$cs_qt/plugins/$p" ] || continue
  mkdir -p "$stage/plugins/$(dirname "$p")"
  cp "$cs_qt/plugins/$p" "$stage/plugins/$p"
done
for qm in qt_it.qm qtbase_it.qm; do
  if [ -f "/usr/share/qt6/translations/$qm" ]; then cp "/usr/share/qt6/translations/$qm" "$stage/translations/"; fi
done

# Every DLL the programs and plugins import, found among the cross Qt's, the
# libraries' and MinGW's runtime; the system's own (KERNEL32 and the like)
# are left to Windows.
search=("$cs_qt/bin" "$cs_prefix/bin" /usr/lib/gcc/x86_64-w64-mingw32/*-posix /usr/x86_64-w64-mingw32/lib)
queue=("$stage"/bin/*.exe)
while IFS= read -r -d '' f; do queue+=("$f"); done < <(find "$stage/plugins" -name '*.dll' -print0)
declare -A seen=()
while [ ${#queue[@]} -gt 0 ]; do
  f="${queue[0]}"; queue=("${queue[@]:1}")
  while read -r dll; do
    key="${dll,,}"
    [ -n "${seen[$key]:-}" ] && continue
    seen[$key]=1
    for d in "${search[@]}"; do
      if [ -f "$d/$dll" ]; then
        cp "$d/$dll" "$stage/bin/"
        queue+=("$stage/bin/$dll")
        break
      fi
    done
  done < <(x86_64-w64-mingw32-objdump -p "$f" | sed -n 's/^\s*DLL Name: //p')
done
# A DLL named by the build but found nowhere would fail on the user's desk.
for f in "$stage"/bin/*.exe "$stage"/bin/*.dll; do
  for dll in $(x86_64-w64-mingw32-objdump -p "$f" | sed -n 's/^\s*DLL Name: //p'); do
    if [ ! -f "$stage/bin/$dll" ] && ls "${search[@]}" 2>/dev/null | grep -qix "$dll"; then
      fail "$dll, needed by $(basename "$f"), was not copied"
    fi
  done
done

# --- The installer ----------------------------------------------------------
setup="$out/centroservizi-setup-$version.exe"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$setup" \
  "$here/package/windows/centroservizi.nsi"
echo "$setup"
