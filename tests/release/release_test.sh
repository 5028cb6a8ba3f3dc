#!/usr/bin/env bash
# The release as a user receives it: a throw-away CA and code-signing certificate, a signed release,
# its checksums and signatures verified, one changed byte refused, unusable certificates refused
# before anything is written, and the signed programs at work under Wine in a 32-bit and a 64-bit
# prefix. Also shows that the build comparison names a differing file and its offset.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
work=$(mktemp -d "${TMPDIR:-/tmp}/zx-release-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
ok() { echo "ok: $*"; }
bad() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

echo "-- the build comparison names the file and its first differing offset"
mkdir -p "$work/cmp/a" "$work/cmp/b"
printf 'MZ\x90\x00same' >"$work/cmp/a/same.exe"
cp "$work/cmp/a/same.exe" "$work/cmp/b/same.exe"
printf 'MZ\x90\x00\x01\x02\x03' >"$work/cmp/a/zx_agent.exe"
printf 'MZ\x90\x00\x01\xFF\x03' >"$work/cmp/b/zx_agent.exe"
report=$(scripts/compare-builds.sh "$work/cmp/a" "$work/cmp/b" same.exe zx_agent.exe)
status=$?
if [ $status = 1 ] && [ "$report" = "zx_agent.exe: differs first at offset 5 (0x5)" ]; then
  ok "a planted difference is reported as: $report"
else
  bad "compare-builds.sh said '$report' (exit $status) for a difference at offset 5 of zx_agent.exe"
fi

echo "-- a throw-away CA and code-signing certificate"
ca=$work/ca
mkdir -p "$ca/newcerts"
: >"$ca/index.txt"
cat >"$ca/ca.cnf" <<CNF
[ca]
default_ca = test_ca
[test_ca]
dir = $ca
database = $ca/index.txt
new_certs_dir = $ca/newcerts
serial = $ca/serial
default_md = sha256
policy = any
copy_extensions = none
[any]
commonName = supplied
organizationName = optional
[signing]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
CNF
echo 01 >"$ca/serial"
{
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$ca/ca.key" -out "$ca/ca.pem" -days 3650 \
    -subj "/CN=Zavrometix Test CA" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" &&
    openssl req -newkey rsa:2048 -nodes -keyout "$ca/sign.key" -out "$ca/sign.csr" \
      -subj "/CN=Zavrometix Test Signing/O=Zavrometix" &&
    # Valid from long before the last commit, whose time the signatures carry.
    openssl ca -batch -config "$ca/ca.cnf" -cert "$ca/ca.pem" -keyfile "$ca/ca.key" -extensions signing \
      -startdate 20000101000000Z -enddate 20991231235959Z -in "$ca/sign.csr" -out "$ca/sign.pem" &&
    openssl pkcs12 -export -inkey "$ca/sign.key" -in "$ca/sign.pem" -certfile "$ca/ca.pem" \
      -out "$ca/sign.p12" -passout pass:'tajné heslo' &&
    openssl pkcs12 -export -nokeys -in "$ca/sign.pem" -out "$ca/nokey.p12" -passout pass:x
} >"$work/openssl.log" 2>&1 || {
  cat "$work/openssl.log"
  bad "openssl could not make the test certificates"
  exit 1
}
ok "CA and code-signing certificate made"

echo "-- unusable certificates: one line, exit non-zero, nothing written"
printf 'not a certificate' >"$work/garbage.p12"
while IFS='|' read -r what file password; do
  out=$work/refused
  rm -rf "$out"
  ZX_SIGN_PKCS12=$file ZX_SIGN_PASSWORD=$password scripts/release.sh -o "$out" >"$work/stdout" 2>"$work/stderr"
  status=$?
  lines=$(grep -c . "$work/stderr")
  if [ $status != 0 ] && [ "$lines" = 1 ] && [ ! -e "$out" ]; then
    ok "$what: $(cat "$work/stderr")"
  else
    bad "$what: exit $status, $lines lines on stderr ($(cat "$work/stderr")), output folder $([ -e "$out" ] && echo written || echo absent)"
  fi
done <<CASES
a wrong password|$ca/sign.p12|wrong
no password for a protected file|$ca/sign.p12|
a file that is not PKCS#12|$work/garbage.p12|x
a missing file|$work/missing.p12|x
a file without the private key|$ca/nokey.p12|x
CASES

echo "-- a signed release"
dist=$work/dist
if ZX_SIGN_PKCS12=$ca/sign.p12 ZX_SIGN_PASSWORD='tajné heslo' scripts/release.sh -o "$dist" >"$work/release.log" 2>&1; then
  ok "release written: $(grep -c . "$dist/SHA256SUMS") checksums; $(tail -1 "$work/release.log")"
else
  cat "$work/release.log"
  bad "scripts/release.sh failed"
  exit 1
fi
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) && ok "sha256sum -c SHA256SUMS" || bad "checksums do not match"
zip=$(ls "$dist"/zavrometix-companions-*-win32.zip)
contents=$(unzip -Z1 "$zip" | tr '\n' ' ')
[ "$contents" = "README.txt update.exe zx_agent.exe zx_excel.dll " ] && ok "the package holds $contents" ||
  bad "the package holds '$contents'"
for program in zx_agent.exe zx_excel.dll update.exe zxdata.exe; do
  unzip -p "$zip" "$program" 2>/dev/null | cmp -s - "$dist/$program" ||
    [ "$program" = zxdata.exe ] || bad "$program in the package is not the one checksummed beside it"
  if osslsigncode verify -CAfile "$ca/ca.pem" -in "$dist/$program" >"$work/verify.log" 2>&1; then
    ok "$program: signature verified against the test CA"
  else
    cat "$work/verify.log"
    bad "$program: the signature does not verify"
  fi
done
grep -q "Zavrometix Test Signing" "$work/verify.log" || bad "the signer is not named in osslsigncode's report"

# One changed byte in the code must break the signature.
cp "$dist/zx_agent.exe" "$work/tampered.exe"
offset=4200
byte=$(od -An -tu1 -j$offset -N1 "$work/tampered.exe" | tr -d ' ')
printf "$(printf '\\%03o' $(((byte + 1) % 256)))" | dd of="$work/tampered.exe" bs=1 seek=$offset conv=notrunc status=none
if osslsigncode verify -CAfile "$ca/ca.pem" -in "$work/tampered.exe" >"$work/verify.log" 2>&1; then
  bad "zx_agent.exe with byte $offset changed still verifies"
else
  ok "zx_agent.exe with one changed byte is refused"
fi

# osslsigncode failing on a good certificate: its last word in one line, and no package.
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "Signing the file" >&2\necho "Failed: the signer refused (test)" >&2\nexit 255\n' >"$work/bin/osslsigncode"
chmod +x "$work/bin/osslsigncode"
rm -rf "$work/refused"
PATH=$work/bin:$PATH ZX_SIGN_PKCS12=$ca/sign.p12 ZX_SIGN_PASSWORD='tajné heslo' \
  scripts/release.sh -o "$work/refused" >/dev/null 2>"$work/stderr"
status=$?
if [ $status != 0 ] && [ "$(grep -c . "$work/stderr")" = 1 ] && grep -q "signer refused" "$work/stderr" &&
  [ ! -e "$work/refused" ]; then
  ok "a failed signature: $(cat "$work/stderr")"
else
  bad "a failed signature: exit $status, stderr '$(cat "$work/stderr")', output $(ls "$work/refused" 2>/dev/null)"
fi

echo "-- the signed programs under Wine"
for arch in win32 win64; do
  ZX_WINEARCH=$arch tests/release/run_signed.sh "$dist" build/win32 || bad "the signed programs in a $arch prefix"
done

[ "$failures" = 0 ]
