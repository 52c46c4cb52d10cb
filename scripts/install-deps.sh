#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent; runs as root without prompting (uses sudo when not root).
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev
  libqt6sql6-sqlite
  libsqlite3-dev sqlite3 libsqlitecpp-dev
  libzip-dev
  libbenchmark-dev
  pxlib-dev
  clang libclang-rt-14-dev
  fonts-liberation poppler-utils
  libxml2-utils
  xvfb xauth
  # Years on the office's server: libpq to build, and the server the tests
  # start a throwaway cluster of (tests/store/PgCluster.h).
  libpq-dev postgresql-15
  qt6-translations-l10n
  # The Debian package (scripts/package.sh) and its checks
  # (scripts/check-package.sh): shlibdeps, lintian, the metainfo and menu
  # entries, the manual pages, a clean root to install it in.
  dpkg-dev lintian appstream desktop-file-utils man-db debootstrap
  nodejs
  python3
)
# The tax-code test compares with codice-fiscale-js from npm. NodeSource's
# nodejs carries npm; with Debian's nodejs it is a package of its own.
if ! command -v npm >/dev/null 2>&1; then
  PACKAGES+=(npm)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
