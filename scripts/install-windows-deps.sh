#!/usr/bin/env bash
# Installs the Debian packages the Windows build needs (scripts/build-windows.sh):
# the MinGW-w64 cross compiler, Wine to run the tests, NSIS for the installer,
# and what fetching and unpacking Debian source packages takes. Also adds a
# deb-src entry beside the system's own Debian one (same URIs and suites), so
# that `apt-get source` finds Qt, SQLite, libzip, zlib and SQLiteCpp.
# Idempotent; runs as root without prompting (uses sudo when not root).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"

PACKAGES=(
  g++-mingw-w64-x86-64 gcc-mingw-w64-x86-64 mingw-w64-tools
  wine64 wine
  nsis
  dpkg-dev devscripts perl python3 xz-utils tcl
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# The deb-src entry: every "Types: deb" stanza of the system's Debian list,
# copied as "deb-src". Only the system's own file is read; no host is named.
src_list=/etc/apt/sources.list.d/centroservizi-deb-src.sources
need_update=0
if [ ! -f "$src_list" ]; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -n '/^Types:/{s/^Types:.*/Types: deb-src/};p' /etc/apt/sources.list.d/debian.sources \
      | $SUDO tee "$src_list" >/dev/null
  elif [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' \
      | $SUDO tee "${src_list%.sources}.list" >/dev/null
    src_list="${src_list%.sources}.list"
  else
    echo "install-windows-deps: no Debian source list found" >&2
    exit 1
  fi
  need_update=1
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ] || [ "$need_update" = 1 ]; then
  $SUDO apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
