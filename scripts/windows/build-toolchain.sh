#!/usr/bin/env bash
# Builds, once, what the Windows build links against, into a cache folder
# outside the tree: Qt 6 (only the modules the programs use, the windows and
# offscreen platform plugins), zlib, SQLite, libzip and SQLiteCpp, all from
# Debian's source packages, with the MinGW-w64 cross compiler. The host's Qt
# tools (moc, uic, rcc) serve the cross Qt, so the versions must match.
#
# The cache counts as present only once the stamp file is written, at the
# very end; an interrupted run resumes where it stopped.
#
#   scripts/windows/build-toolchain.sh       (scripts/build-windows.sh --toolchain)
# Environment: CS_WINDOWS_CACHE (default ${XDG_CACHE_HOME:-$HOME/.cache}/centroservizi-windows),
#              CS_WINDOWS_JOBS (default: the number of cores).
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
. "$here/scripts/windows/common.sh"

jobs="${CS_WINDOWS_JOBS:-$(nproc)}"
start=$(date +%s)
say() { echo "== [$(date -u +%H:%M:%S)] $*"; }

if [ -f "$cs_stamp" ]; then
  say "the cross toolchain is present in $cs_cache"
  cat "$cs_stamp"
  exit 0
fi

say "packages"
bash "$here/scripts/install-windows-deps.sh"

mkdir -p "$cs_cache/src" "$cs_cache/build" "$cs_prefix/bin" "$cs_prefix/lib" "$cs_prefix/include"
toolchain="$cs_cache/mingw-w64.cmake"
cp "$here/cmake/mingw-w64.cmake" "$toolchain"
export CS_WINDOWS_PREFIX="$cs_cache"

# Fetches and unpacks (patches applied) a Debian source package into
# $cs_cache/src/<package>; prints the unpacked folder. When the newest
# version cannot be fetched (a mirror without the security uploads' files),
# the older versions the archive lists are tried in turn.
fetch() {
  local pkg="$1" dir="$cs_cache/src/$1"
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir"; mkdir -p "$dir"
    if ! (cd "$dir" && apt-get source -qq "$pkg" >"$dir/.fetch.log" 2>&1); then
      local ok=0 v
      for v in $(apt-cache showsrc "$pkg" | sed -n 's/^Version: //p' | sort -u -r -V); do
        rm -rf "$dir"; mkdir -p "$dir"
        if (cd "$dir" && apt-get source -qq "$pkg=$v" >"$dir/.fetch.log" 2>&1); then ok=1; break; fi
      done
      [ "$ok" = 1 ] || { cat "$dir/.fetch.log" >&2; echo "cannot fetch the source of $pkg" >&2; exit 1; }
    fi
    touch "$dir/.unpacked"
  fi
  find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1
}
done_mark() { [ -f "$cs_cache/build/$1.done" ]; }
mark_done() { touch "$cs_cache/build/$1.done"; }

cc="x86_64-w64-mingw32-gcc-posix"

# --- zlib --------------------------------------------------------------------
if ! done_mark zlib; then
  say "zlib"
  src="$(fetch zlib)"
  # Debian's source leaves out zlib's win32 folder (its makefile and the
  # DLL's resource file), so the DLL is compiled directly.
  b="$cs_cache/build/zlib"; rm -rf "$b"; mkdir -p "$b"
  (cd "$src" && "$cc" -O2 -shared -o "$b/zlib1.dll" adler32.c compress.c crc32.c deflate.c \
     gzclose.c gzlib.c gzread.c gzwrite.c infback.c inffast.c inflate.c inftrees.c trees.c \
     uncompr.c zutil.c -Wl,--out-implib,"$b/libz.dll.a")
  cp "$b/zlib1.dll" "$cs_prefix/bin/"
  cp "$b/libz.dll.a" "$cs_prefix/lib/"
  cp "$src/zlib.h" "$src/zconf.h" "$cs_prefix/include/"
  mark_done zlib
fi

# --- SQLite: the amalgamation made on the host, compiled into sqlite3.dll -----
if ! done_mark sqlite; then
  say "SQLite"
  src="$(fetch sqlite3)"
  b="$cs_cache/build/sqlite"; rm -rf "$b"; mkdir -p "$b"
  (cd "$b" && "$src/configure" --disable-tcl >/dev/null && make sqlite3.c >/dev/null)
  # The options Debian builds its own libsqlite3 with.
  flags=(-O2 -fno-strict-aliasing -DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_COLUMN_METADATA
    -DSQLITE_ENABLE_FTS3 -DSQLITE_ENABLE_FTS3_PARENTHESIS -DSQLITE_ENABLE_RTREE=1
    -DSQLITE_SOUNDEX=1 -DSQLITE_ENABLE_UNLOCK_NOTIFY -DSQLITE_OMIT_LOOKASIDE=1
    -DSQLITE_ENABLE_DBSTAT_VTAB -DSQLITE_ALLOW_ROWID_IN_VIEW -DSQLITE_ENABLE_UPDATE_DELETE_LIMIT=1
    -DSQLITE_ENABLE_LOAD_EXTENSION -DSQLITE_ENABLE_JSON1 -DSQLITE_LIKE_DOESNT_MATCH_BLOBS
    -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS3_TOKENIZER=1 -DSQLITE_USE_URI=1
    -DSQLITE_MAX_SCHEMA_RETRY=25 -DSQLITE_ENABLE_PREUPDATE_HOOK -DSQLITE_ENABLE_SESSION
    -DSQLITE_ENABLE_STMTVTAB -DSQLITE_MAX_VARIABLE_NUMBER=250000)
  "$cc" "${flags[@]}" -shared -o "$b/sqlite3.dll" "$b/sqlite3.c" \
    -Wl,--out-implib,"$b/libsqlite3.dll.a"
  cp "$b/sqlite3.dll" "$cs_prefix/bin/"
  cp "$b/libsqlite3.dll.a" "$cs_prefix/lib/"
  cp "$b/sqlite3.h" "$b/sqlite3ext.h" "$cs_prefix/include/"
  version="$(sed -n 's/^#define SQLITE_VERSION *"\(.*\)"/\1/p' "$b/sqlite3.h")"
  mkdir -p "$cs_prefix/lib/pkgconfig"
  cat >"$cs_prefix/lib/pkgconfig/sqlite3.pc" <<PC
prefix=$cs_prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: SQLite
Description: SQL database engine
Version: $version
Libs: -L\${libdir} -lsqlite3
Cflags: -I\${includedir}
PC
  mark_done sqlite
fi

# --- libzip ------------------------------------------------------------------
if ! done_mark libzip; then
  say "libzip"
  src="$(fetch libzip)"
  b="$cs_cache/build/libzip"; rm -rf "$b"
  cmake -S "$src" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$cs_prefix" -DBUILD_SHARED_LIBS=ON \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_COMMONCRYPTO=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
    -DZLIB_INCLUDE_DIR="$cs_prefix/include" -DZLIB_LIBRARY="$cs_prefix/lib/libz.dll.a"
  cmake --build "$b" -j"$jobs"
  cmake --install "$b"
  mark_done libzip
fi

# --- SQLiteCpp (the library the project links on Debian, libsqlitecpp-dev) ------
if ! done_mark sqlitecpp; then
  say "SQLiteCpp"
  src="$(fetch sqlitecpp)"
  b="$cs_cache/build/sqlitecpp"; rm -rf "$b"
  cmake -S "$src" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$cs_prefix" -DSQLITECPP_INTERNAL_SQLITE=OFF \
    -DSQLITECPP_RUN_CPPLINT=OFF -DSQLITECPP_RUN_CPPCHECK=OFF -DSQLITECPP_BUILD_TESTS=OFF \
    -DSQLITECPP_BUILD_EXAMPLES=OFF -DSQLITECPP_USE_STACK_PROTECTION=OFF \
    -DSQLite3_INCLUDE_DIR="$cs_prefix/include" -DSQLite3_LIBRARY="$cs_prefix/lib/libsqlite3.dll.a"
  cmake --build "$b" -j"$jobs"
  cmake --install "$b"
  mark_done sqlitecpp
fi

# --- Qt ----------------------------------------------------------------------
if ! done_mark qt; then
  say "Qt (the longest step)"
  src="$(fetch qt6-base)"
  b="$cs_cache/build/qt"
  host_version="$(dpkg-query -W -f='${Version}' qt6-base-dev | sed 's/[+-].*//')"
  src_version="$(basename "$src" | sed 's/^qt6-base-//; s/[+-].*//')"
  [ "$host_version" = "$src_version" ] \
    || { echo "host Qt $host_version, source Qt $src_version: the host tools must match" >&2; exit 1; }
  # Configured on every run (quick when nothing changed), so that a changed
  # option reaches a build folder an earlier run left.
  {
    # Only what the programs and their tests use. Debian's source leaves out
    # Wintab (tablets) and the bundled SQLite: no tablet events, no Qt SQL
    # drivers (the programs talk to SQLite through SQLiteCpp). Direct2D stays
    # on: without it QtGui leaves out the DirectWrite font engine that
    # QtPrintSupport's Windows print engine calls (no link); only its
    # platform plugin (direct2d1_1) is left out.
    cmake -S "$src" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$cs_qt" -DBUILD_SHARED_LIBS=ON \
      -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
      -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
      -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF -DFEATURE_androiddeployqt=OFF \
      -DFEATURE_dbus=OFF -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF \
      -DFEATURE_network=OFF -DFEATURE_concurrent=OFF -DFEATURE_tabletevent=OFF \
      -DFEATURE_direct2d=ON -DFEATURE_direct2d1_1=OFF \
      -DFEATURE_sql=ON -DFEATURE_sql_sqlite=OFF -DFEATURE_sql_odbc=OFF -DFEATURE_sql_psql=OFF \
      -DFEATURE_sql_mysql=OFF -DFEATURE_sql_ibase=OFF -DFEATURE_sql_oci=OFF -DFEATURE_sql_db2=OFF \
      -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
      -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
      -DFEATURE_system_doubleconversion=OFF \
      -DFEATURE_zstd=OFF -DFEATURE_icu=OFF -DFEATURE_glib=OFF \
      -DFEATURE_xml=ON -DFEATURE_printsupport=ON -DFEATURE_testlib=ON -DFEATURE_widgets=ON
  }
  cmake --build "$b" -j"$jobs"
  cmake --install "$b"
  mark_done qt
fi

# The stamp: written last, so a half-built cache never counts as present.
elapsed=$(( $(date +%s) - start ))
{
  echo "qt $(basename "$(find "$cs_cache/src/qt6-base" -mindepth 1 -maxdepth 1 -type d)")"
  for p in zlib sqlite3 libzip sqlitecpp; do
    echo "$p $(basename "$(find "$cs_cache/src/$p" -mindepth 1 -maxdepth 1 -type d)")"
  done
  echo "compiler $(x86_64-w64-mingw32-g++-posix -dumpversion)"
  echo "built $(date -u +%Y-%m-%dT%H:%M:%SZ) in ${elapsed}s (this run)"
} >"$cs_stamp.part"
mv "$cs_stamp.part" "$cs_stamp"
say "done in ${elapsed}s; cache $(du -sh "$cs_cache" | cut -f1)"
