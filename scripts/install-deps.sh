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
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
echo "installing: ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
