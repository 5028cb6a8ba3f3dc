#!/usr/bin/env bash
# The release: builds the shipped programs twice from this tree, in build/release and in a copy of
# the tree in another folder, and requires the two builds to be byte-identical; signs the programs
# when a certificate is given; makes the update setup from the signed programs and signs it; writes
# the package and its checksums, and requires the two builds' packages and setups to be identical.
#
#   scripts/release.sh [-o DIR]      DIR defaults to dist/
#
# Environment:
#   SOURCE_DATE_EPOCH      the time the programs and the package carry (default: the last commit's)
#   ZX_SIGN_PKCS12         a PKCS#12 file with the code-signing certificate and its key: sign
#   ZX_SIGN_PASSWORD       its password (may be empty)
#   ZX_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamping server to countersign with (needs the internet)
#   ZX_SIGN_TIMESTAMP_WAIT how long a signature may wait for that server, in seconds (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/dist
while [ $# -gt 0 ]; do
  case $1 in
    -o) out=$(realpath -m "${2:?-o needs a folder}"); shift 2 ;;
    *) echo "usage: $0 [-o DIR]" >&2; exit 2 ;;
  esac
done

fail() {
  echo "release: $*" >&2
  exit 1
}
started=$(date +%s)

# The programs as the build leaves them, their names in the package and what each is.
programs=(agent/zx_agent.exe excel/zx_excel.dll update/update.exe tools/zxdata/zxdata.exe setup/zx_pending.exe)
declare -A description=(
  [zx_agent.exe]="Agent for Zavrometix"
  [zx_excel.dll]="Export dat do MS Excel"
  [update.exe]="Zavrometix Update"
  [zxdata.exe]="Zavrometix data inspector"
  [zx_pending.exe]="Zavrometix Setup Helper"
)
packaged=(update.exe zx_agent.exe zx_excel.dll)  # zxdata.exe is for support; zx_pending.exe runs inside the setup
# osslsigncode stores a description as an ASCII string, byte for byte: a Czech letter would reach
# Windows' elevation prompt, which shows the setup's description, as two foreign ones.
setup_description="Zavrometix - doprovodne programy (instalace)"
uninstaller_description="Zavrometix - doprovodne programy (odebrani)"
web_address=http://www.zavrometix.test

scripts/install-deps.sh
git rev-parse --git-dir >/dev/null 2>&1 || fail "run it in a git checkout: the second build copies the tree git knows"
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) || fail "no commit to take the time from: set SOURCE_DATE_EPOCH"
fi
export SOURCE_DATE_EPOCH
[[ $SOURCE_DATE_EPOCH =~ ^[0-9]+$ ]] || fail "SOURCE_DATE_EPOCH must be seconds since 1970, not '$SOURCE_DATE_EPOCH'"

work=$(mktemp -d "${TMPDIR:-/tmp}/zx-release.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A certificate that cannot be used stops the release before anything is built.
signing=
if [ -n "${ZX_SIGN_PKCS12:-}" ]; then
  [ -r "$ZX_SIGN_PKCS12" ] || fail "cannot read the signing certificate $ZX_SIGN_PKCS12 (ZX_SIGN_PKCS12)"
  # The password goes through a file, never on a command line; both tools refuse an empty file.
  if [ -n "${ZX_SIGN_PASSWORD:-}" ]; then
    password_file=$work/password
    (umask 077 && printf '%s' "$ZX_SIGN_PASSWORD" >"$password_file")
    openssl_password=(-passin "file:$password_file") signing_password=(-readpass "$password_file")
  else
    openssl_password=(-passin pass:) signing_password=(-pass "")
  fi
  pkcs12() { openssl pkcs12 -in "$ZX_SIGN_PKCS12" "${openssl_password[@]}" "$@" 2>/dev/null; }
  pkcs12 -noout || fail "cannot open the signing certificate $ZX_SIGN_PKCS12 with the password in ZX_SIGN_PASSWORD"
  pkcs12 -nocerts -nodes | grep -q 'PRIVATE KEY' || fail "the signing certificate $ZX_SIGN_PKCS12 holds no private key"
  subject=$(pkcs12 -nokeys -clcerts | openssl x509 -noout -subject -nameopt oneline 2>/dev/null) ||
    fail "the signing certificate $ZX_SIGN_PKCS12 holds no certificate for its key"
  signing=yes
  timestamp_wait=${ZX_SIGN_TIMESTAMP_WAIT:-60}
  [[ $timestamp_wait =~ ^[1-9][0-9]*$ ]] || fail "ZX_SIGN_TIMESTAMP_WAIT must be a number of seconds, not '$timestamp_wait'"
fi

echo "== Build A: build/release"
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
build_a=$root/build/release
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_a/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build_a/CMakeCache.txt"
zip=zavrometix-companions-$version-win32.zip
setup=zavrometix-companions-$version-setup.exe
shipped=("${packaged[@]}" zxdata.exe "$zip" "$setup")  # what dist/ gets, besides SHA256SUMS

# What every signature carries but its description.
if [ -n "$signing" ]; then
  signing_options=(-pkcs12 "$ZX_SIGN_PKCS12" "${signing_password[@]}" -h sha256 -i "$web_address" -time "$SOURCE_DATE_EPOCH")
  [ -n "${ZX_SIGN_TIMESTAMP_URL:-}" ] && signing_options+=(-ts "$ZX_SIGN_TIMESTAMP_URL")
fi

# Signs IN into OUT as NAME, described by TEXT, or copies it when the release is unsigned.
sign() {
  local in=$1 out=$2 name=$3 text=$4
  if [ -z "$signing" ]; then
    cp "$in" "$out"
    return
  fi
  # A time-stamping server that takes the connection and never answers would hold the signer for ever.
  local status=0
  timeout "$timestamp_wait" osslsigncode sign "${signing_options[@]}" -n "$text" -in "$in" -out "$out" \
    >"$work/sign.log" 2>&1 || status=$?
  if [ $status = 124 ]; then
    fail "signing $name: the time-stamping server $ZX_SIGN_TIMESTAMP_URL did not answer within $timestamp_wait s"
  elif grep -q 'timestamping failed' "$work/sign.log"; then
    fail "signing $name: time-stamping failed: $(grep -m1 -e 'HTTP failure' -e 'timestamping failed' "$work/sign.log")"
  elif [ $status != 0 ]; then
    fail "signing $name failed: $(grep -v '^\s*$' "$work/sign.log" | tail -1)"
  fi
}

# The uninstaller inside the setup is signed while makensis builds it, by a command of its own.
if [ -n "$signing" ]; then
  export ZX_SIGN_UNINSTALLER=$work/sign-uninstaller
  {
    echo '#!/usr/bin/env bash'
    printf 'timeout %q osslsigncode sign' "$timestamp_wait"
    printf ' %q' "${signing_options[@]}" -n "$uninstaller_description"
    # shellcheck disable=SC2016 # the script's own argument, expanded when it runs
    echo ' -in "$1" -out "$1.signed" >/dev/null && mv "$1.signed" "$1"'
  } >"$ZX_SIGN_UNINSTALLER"
  chmod +x "$ZX_SIGN_UNINSTALLER"
fi

# Each build's programs signed (or not) into their own folder, the setup made from them there (so
# it carries the signed programs) and signed itself; signed twice, the builds must still agree.
stage() {
  local build=$1 dest=$2 program name
  mkdir -p "$dest"
  for program in "${programs[@]}"; do
    name=$(basename "$program")
    sign "$build/$program" "$dest/$name" "$name" "${description[$name]}"
  done
  local unsigned_setup
  unsigned_setup=$work/$(basename "$dest")-unsigned-setup.exe
  scripts/make-setup.sh "$dest" "$version" "$unsigned_setup" || fail "makensis could not make $setup (above)"
  sign "$unsigned_setup" "$dest/$setup" "$setup" "$setup_description"
  # Text for Notepad: CR LF, and the deployment notes marked as UTF-8 (a byte-order mark), so that
  # their Czech reads right in the Notepad of any Windows.
  sed "s/@VERSION@/$version/g; s/\r*$/\r/" "$root/docs/package-readme.txt" >"$dest/README.txt"
  { printf '\xEF\xBB\xBF' && sed 's/\r*$/\r/' "$root/docs/deployment.md"; } >"$dest/DEPLOYMENT.txt"
  (cd "$dest" && "$root/scripts/make-zip.py" "$zip" README.txt DEPLOYMENT.txt "${packaged[@]}")
}
stage "$build_a" "$work/a"

echo "== Build B: a copy of the tree in $work/src"
mkdir "$work/src"
git ls-files -z --cached --others --exclude-standard |
  tar --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -xf - -C "$work/src"
(cd "$work/src" && cmake --preset release >/dev/null && cmake --build --preset release >/dev/null)
build_b=$work/src/build/release

echo "== The two builds, byte for byte"
scripts/compare-builds.sh "$build_a" "$build_b" "${programs[@]}" ||
  fail "the two builds differ (above): the release is not reproducible"

stage "$build_b" "$work/b"
if [ -z "${ZX_SIGN_TIMESTAMP_URL:-}" ]; then
  scripts/compare-builds.sh "$work/a" "$work/b" "${shipped[@]}" ||
    fail "the two builds' packages differ (above)"
fi

(cd "$work/a" && sha256sum "${shipped[@]}" >SHA256SUMS)
mkdir -p "$out"
for file in "${shipped[@]}" SHA256SUMS; do
  cp "$work/a/$file" "$out/$file.tmp"
  mv "$out/$file.tmp" "$out/$file"
done

echo "== $out ($(($(date +%s) - started)) s)"
for file in "${shipped[@]}" SHA256SUMS; do
  printf '  %-45s %9d bytes\n' "$file" "$(stat -c %s "$out/$file")"
done
if [ -n "$signing" ]; then
  echo "signed by $subject"
else
  echo "unsigned: no certificate given (set ZX_SIGN_PKCS12 to sign)"
fi
