#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh) and checks it as a Debian
# user meets it:
#  - its name, control fields and file list (dpkg-deb --info / --contents);
#  - lintian finds no error (warnings are printed);
#  - the AppStream metainfo, the menu entries and the manual pages as the
#    tools that read them see them;
#  - apt-get installs it in a clean Debian root made with debootstrap (kept
#    as build-deb/debootstrap-<suite>.tar for the next run), where both
#    programs answer --help, the program started offscreen by a plain user
#    with an empty home writes its INI file and data folder in that home,
#    a year is created there from the package's template, and apt-get purge
#    takes everything away again.
# When the Debian mirror cannot be reached (or CS_INSTALL_ROOT=host), the
# install, the runs and the purge happen on this machine instead.
# Needs root (CI runs as root).
#
#   bash scripts/check-package.sh [centroservizi_<version>_amd64.deb]
# (with a package named, that one is checked and nothing is built)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="${CS_PACKAGE_BUILD:-$here/build-deb}"
fail() { echo "check-package: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "needs root (apt-get install, chroot)"

if [ $# -ge 1 ]; then
  deb="$(realpath "$1")"
else
  deb="$(bash "$here/scripts/package.sh" | tail -n 1)"
fi
version="$(sed -n 's/^project(centroservizi VERSION \([^ )]*\).*/\1/p' "$here/CMakeLists.txt")"
[ -n "$version" ] || fail "no version in CMakeLists.txt"
[ "$(basename "$deb")" = "centroservizi_${version}_amd64.deb" ] \
  || fail "package $(basename "$deb"), expected centroservizi_${version}_amd64.deb"

work="$(mktemp -d)"
root=""
cleanup() {
  if [ -n "$root" ] && [ "$root" != / ]; then
    umount "$root/proc" 2>/dev/null || true
    rm -rf "$root"
  fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "== dpkg-deb --info $deb"
dpkg-deb --info "$deb"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = centroservizi ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), expected $version"
[ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"
depends="$(field Depends)"
# What dpkg-shlibdeps must have found in the two programs.
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libsqlite3-0 libzip4; do
  grep -Eq "(^|, )${lib//+/\\+}( |,|\$)" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
grep -q qt6-translations-l10n <<<"$(field Recommends)" || fail "Recommends lacks qt6-translations-l10n"

echo "== dpkg-deb --contents"
contents="$(dpkg-deb --contents "$deb")"
echo "$contents"
for f in ./usr/bin/centroservizi ./usr/bin/dezovudezura \
         ./usr/share/centroservizi/vuoto/archivio.db \
         ./usr/share/applications/centroservizi.desktop ./usr/share/applications/dezovudezura.desktop \
         ./usr/share/icons/hicolor/scalable/apps/centroservizi.svg \
         ./usr/share/metainfo/it.centroservizi.centroservizi.metainfo.xml \
         ./usr/share/man/man1/centroservizi.1.gz ./usr/share/man/man1/dezovudezura.1.gz \
         ./usr/share/doc/centroservizi/copyright ./usr/share/doc/centroservizi/changelog.gz; do
  awk '{print $6}' <<<"$contents" | grep -qxF "$f" || fail "the package lacks $f"
done
awk '$2 != "root/root" { print "not owned by root: " $0; bad = 1 } END { exit bad }' <<<"$contents" \
  || fail "files not owned by root"

echo "== lintian"
# lintian says no error; its warnings are shown for the reader.
lintian --fail-on error "$deb" || fail "lintian found errors"

echo "== metainfo, menu entries, manual pages"
dpkg-deb -x "$deb" "$work/x"
appstreamcli validate --no-net --pedantic "$work/x/usr/share/metainfo/it.centroservizi.centroservizi.metainfo.xml"
desktop-file-validate "$work/x/usr/share/applications/centroservizi.desktop" \
  "$work/x/usr/share/applications/dezovudezura.desktop"
for p in centroservizi dezovudezura; do
  page="$work/x/usr/share/man/man1/$p.1.gz"
  text="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"$work/man.err")"
  [ ! -s "$work/man.err" ] || { cat "$work/man.err" >&2; fail "man warns about $p.1"; }
  for heading in NOME SINTASSI OPZIONI "STATO DI USCITA" FILE ESEMPI; do
    grep -q "^$heading" <<<"$text" || fail "$p.1 lacks the section $heading"
  done
done

# --- Installing --------------------------------------------------------------
suite="$(. /etc/os-release && echo "$VERSION_CODENAME")"
mirror="${CS_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
mode="${CS_INSTALL_ROOT:-auto}"
if [ "$mode" = auto ]; then
  mode=host
  if command -v debootstrap >/dev/null 2>&1 \
     && timeout 30 /usr/lib/apt/apt-helper download-file "$mirror/dists/$suite/Release" "$work/Release" >/dev/null 2>&1; then
    mode=chroot
  fi
fi
if [ "$mode" = chroot ]; then
  base="$out/debootstrap-$suite.tar"
  if [ ! -s "$base" ]; then
    echo "== debootstrap $suite (once; kept as $base)"
    debootstrap --variant=minbase "$suite" "$work/base" "$mirror" >"$work/debootstrap.log" 2>&1 \
      || { tail -20 "$work/debootstrap.log" >&2; fail "debootstrap failed"; }
    tar -C "$work/base" -cf "$base.part" . && mv "$base.part" "$base"
    rm -rf "$work/base"
  fi
  root="$work/root"
  mkdir "$root"
  tar -C "$root" -xf "$base"
  # The same archive as this machine's, so the package's dependencies are
  # what the machine built against.
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  rm -f "$root/etc/apt/sources.list"
  cp -r /etc/apt/sources.list.d/. "$root/etc/apt/sources.list.d/"
  if [ -f /etc/apt/sources.list ]; then cp /etc/apt/sources.list "$root/etc/apt/sources.list"; fi
  mount -t proc proc "$root/proc"
  echo "== apt-get install in a clean $suite root"
else
  root=/
  echo "== apt-get install on this machine (no clean root: mode $mode)"
  if dpkg-query -W -f='${Status}' centroservizi 2>/dev/null | grep -q "install ok installed"; then
    fail "centroservizi is installed on this machine already"
  fi
fi
inroot() { chroot "$root" "$@"; }
cp "$deb" "$root/tmp/"
export DEBIAN_FRONTEND=noninteractive
inroot apt-get update -qq
inroot apt-get install -y -qq "/tmp/$(basename "$deb")" >"$work/install.log" 2>&1 \
  || { cat "$work/install.log" >&2; fail "apt-get install failed"; }
rm -f "$root/tmp/$(basename "$deb")"
# apt-get installs what the package recommends: Qt's own Italian texts.
inroot dpkg-query -W -f='${Status}' qt6-translations-l10n 2>/dev/null | grep -q "install ok installed" \
  || fail "qt6-translations-l10n (recommended) was not installed"
purged=0
purge() {
  [ "$purged" = 1 ] && return
  purged=1
  inroot apt-get purge -y -qq centroservizi >"$work/purge.log" 2>&1 || { cat "$work/purge.log" >&2; return 1; }
}
trap 'purge; cleanup' EXIT

# A plain user with an empty home, as a desktop session would start it.
home="/tmp/casa-$$"
mkdir -p "$root$home"
chown 65534:65534 "$root$home"
user=(chroot --userspec=65534:65534 "$root" env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8
      QT_QPA_PLATFORM=offscreen)
asuser() { "${user[@]}" "$@"; }

echo "== the installed programs"
for p in centroservizi dezovudezura; do
  usage="$(asuser "$p" --help)" || fail "$p --help failed"
  grep -q "^uso: $p" <<<"$usage" || fail "$p --help: $usage"
done

# The window: the INI file appears in the user's configuration folder on
# start (the year chooser then waits for an answer; the program is ended).
ini="$root$home/.config/centroservizi/centroservizi.INI"
data="$home/.local/share/centroservizi/"
"${user[@]}" centroservizi >"$work/window.log" 2>&1 &
window=$!  # chroot and env hand over to the program: this is its id
for _ in $(seq 1 120); do
  [ -s "$ini" ] && break
  kill -0 "$window" 2>/dev/null || break
  sleep 0.5
done
kill "$window" 2>/dev/null || true
wait "$window" 2>/dev/null || true
[ -s "$ini" ] || { cat "$work/window.log" >&2; fail "no INI file at $ini"; }
cat "$ini"
grep -qxF "DirBase=$data" "$ini" || fail "DirBase is not the user's data folder $data"
[ -d "$root$data" ] || fail "no data folder $data"

# A year created in the user's data folder from the package's template: the
# command line creates a year from the one before, which the office had.
mkdir -p "$root${data}2025"
cp "$root/usr/share/centroservizi/vuoto/archivio.db" "$root${data}2025/"
chown -R 65534:65534 "$root${data}2025"
asuser centroservizi --new-year 2026 || fail "centroservizi --new-year 2026"
[ -s "$root${data}2026/archivio.db" ] || fail "no year 2026 in $data"
[ ! -e "$root${data}vuoto" ] || fail "a template was copied into the user's folder"
asuser dezovudezura --folder "${data}2026" || fail "dezovudezura --folder ${data}2026"

# Nothing beside the programs, nothing in the package's share folder.
[ -z "$(find "$root/usr/bin" -maxdepth 1 -iname '*.INI')" ] || fail "an INI file beside the programs"
[ "$(cd "$root/usr/share/centroservizi" && find . -type f)" = "./vuoto/archivio.db" ] \
  || fail "files written into /usr/share/centroservizi"

echo "== apt-get purge"
purge
inroot dpkg-query -W -f='${Status}\n' centroservizi 2>/dev/null | grep -q "install ok installed" \
  && fail "still installed after purge"
for f in /usr/bin/centroservizi /usr/bin/dezovudezura /usr/share/centroservizi \
         /usr/share/applications/centroservizi.desktop /usr/share/man/man1/centroservizi.1.gz; do
  [ ! -e "$root$f" ] || fail "$f left after purge"
done
rm -rf "${root:?}$home"
echo "check-package: $(basename "$deb") passed"
