#!/usr/bin/env bash
# Builds the Debian package centroservizi_<version>_amd64.deb with CPack in a
# build folder of its own (build-deb/, Release, without tests, benchmarks or
# the tests' crash points), so the everyday build/ stays as it is. The version
# is the project's (project() in CMakeLists.txt); the dependencies come from
# dpkg-shlibdeps. Prints the package's path on its last line.
#
#   bash scripts/package.sh [extra cmake arguments]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="${CS_PACKAGE_BUILD:-$here/build-deb}"
bash "$here/scripts/install-deps.sh"
# Debian's hardening flags, as dpkg-buildpackage would give them (read when
# build-deb/ is first configured).
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS CFLAGS LDFLAGS
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$here" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCS_PACKAGE=ON -DCS_BUILD_TESTS=OFF -DCS_BUILD_BENCH=OFF -DCS_FUZZ=OFF -DCS_SANITIZE=OFF \
  "${launcher[@]}" "$@"
cmake --build "$out" --parallel "$(nproc)"
rm -f "$out"/centroservizi_*.deb
(cd "$out" && cpack -G DEB >/dev/null)
ls "$out"/centroservizi_*_amd64.deb
