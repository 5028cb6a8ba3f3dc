#!/usr/bin/env bash
# Installs what the build and the tests need from Debian's packages.
# Idempotent: when everything is there it only checks and returns.
set -euo pipefail

packages=(
  cmake g++ ninja-build googletest libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  g++-mingw-w64-i686-posix mingw-w64-tools
  wine wine32:i386 xvfb xdotool imagemagick librsvg2-bin python3 python3-pefile
  clang libclang-rt-14-dev clang-tidy clang-format cppcheck
  wine64 osslsigncode openssl zip unzip nsis
  libxlsxwriter-dev python3-openpyxl libreoffice-calc-nogui poppler-utils locales
  libz-mingw-w64-dev dpkg-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# The plug-in links libxlsxwriter statically, built for Windows from Debian's source package of the
# version the native build uses (cmake/Xlsxwriter.cmake): fetched once into the cache folder.
xlsxwriter_version=1.1.4-2
xlsxwriter_cache=${ZX_THIRD_PARTY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zavrometix}
xlsxwriter_source=$xlsxwriter_cache/libxlsxwriter-${xlsxwriter_version%-*}
deb_src=/etc/apt/sources.list.d/zavrometix-deb-src.sources

[ ${#missing[@]} -eq 0 ] && [ -f "$xlsxwriter_source/CMakeLists.txt" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ ! -f "$xlsxwriter_source/CMakeLists.txt" ]; then
  # apt-get source needs deb-src entries: the archives this system already installs from.
  if ! apt-get source --print-uris "libxlsxwriter=$xlsxwriter_version" >/dev/null 2>&1; then
    for f in /etc/apt/sources.list.d/*.sources; do
      if [ -f "$f" ] && [ "$f" != "$deb_src" ]; then
        sed 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb-src/' "$f"
        echo
      fi
    done | $SUDO tee "$deb_src" >/dev/null
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      if [ -f "$f" ] && [ "$f" != "${deb_src%.sources}.list" ]; then
        sed -n 's/^deb[[:space:]]/deb-src /p' "$f"
      fi
    done | $SUDO tee "${deb_src%.sources}.list" >/dev/null
    $SUDO apt-get update -qq
  fi
  echo "fetching Debian's source of libxlsxwriter $xlsxwriter_version into $xlsxwriter_cache"
  mkdir -p "$xlsxwriter_cache"
  fetch=$(mktemp -d "$xlsxwriter_cache/fetch.XXXXXX")
  (cd "$fetch" && apt-get source -qq "libxlsxwriter=$xlsxwriter_version" >/dev/null)
  rm -rf "$xlsxwriter_source"
  mv "$fetch/libxlsxwriter-${xlsxwriter_version%-*}" "$xlsxwriter_source"
  rm -rf "$fetch"
fi
