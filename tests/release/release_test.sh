#!/usr/bin/env bash
# The release as a user receives it: a throw-away CA and code-signing certificate, a signed release,
# its checksums and signatures verified, one changed byte refused, unusable certificates refused
# before anything is written, and the signed programs and update setup at work under Wine in a
# 32-bit and a 64-bit prefix. Also shows that the build comparison names a differing file and its offset.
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
[stamping]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
[tsa]
default_tsa = test_tsa
[test_tsa]
serial = $ca/tsa-serial
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
CNF
echo 01 >"$ca/tsa-serial"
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
    openssl req -newkey rsa:2048 -nodes -keyout "$ca/tsa.key" -out "$ca/tsa.csr" -subj "/CN=Zavrometix Test TSA" &&
    openssl ca -batch -config "$ca/ca.cnf" -cert "$ca/ca.pem" -keyfile "$ca/ca.key" -extensions stamping \
      -startdate 20000101000000Z -enddate 20991231235959Z -in "$ca/tsa.csr" -out "$ca/tsa.pem" &&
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
setup=$(basename "${zip%-win32.zip}-setup.exe")
[ -f "$dist/$setup" ] || bad "no $setup in the release"
grep -q " $setup\$" "$dist/SHA256SUMS" || bad "SHA256SUMS does not list $setup"
contents=$(unzip -Z1 "$zip" | tr '\n' ' ')
if [ "$contents" = "README.txt DEPLOYMENT.txt update.exe zx_agent.exe zx_excel.dll " ]; then
  ok "the package holds $contents"
else
  bad "the package holds '$contents'"
fi
# The notes as Notepad reads them: UTF-8 marked as such, CR LF, nothing lost.
if unzip -p "$zip" DEPLOYMENT.txt | cmp -s - <(printf '\xEF\xBB\xBF' && sed 's/$/\r/' docs/deployment.md); then
  ok "DEPLOYMENT.txt is docs/deployment.md with CR LF"
else
  bad "DEPLOYMENT.txt is not docs/deployment.md with a byte-order mark and CR LF"
fi
readme=$(unzip -p "$zip" README.txt)
if grep -q "DEPLOYMENT.txt" <<<"$readme" && grep -qF "$setup" <<<"$readme" && ! grep -q "@VERSION@" <<<"$readme" &&
  [ "$(grep -c $'\r$' <<<"$readme")" = "$(grep -c '' <<<"$readme")" ]; then
  ok "README.txt (CR LF) points to DEPLOYMENT.txt and names $setup"
else
  bad "README.txt does not name DEPLOYMENT.txt and $setup, keeps a placeholder or has a line without CR"
fi
for program in zx_agent.exe zx_excel.dll update.exe zxdata.exe "$setup"; do
  case $program in
    zx_agent.exe | zx_excel.dll | update.exe)
      unzip -p "$zip" "$program" 2>/dev/null | cmp -s - "$dist/$program" ||
        bad "$program in the package is not the one checksummed beside it"
      ;;
  esac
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

echo "-- time stamps from an authority on 127.0.0.1"
authority_pid=
stop_authority() { [ -n "$authority_pid" ] && kill "$authority_pid" 2>/dev/null && wait "$authority_pid" 2>/dev/null; }
trap 'stop_authority; rm -rf "$work"' EXIT
tests/release/tsa_server.py "$work/tsa-port" "$ca/ca.cnf" "$ca/tsa.key" "$ca/tsa.pem" "$ca/ca.pem" &
authority_pid=$!
for _ in $(seq 100); do [ -s "$work/tsa-port" ] || sleep 0.1; done
if [ -s "$work/tsa-port" ]; then
  stamped=$work/stamped
  if ZX_SIGN_PKCS12=$ca/sign.p12 ZX_SIGN_PASSWORD='tajné heslo' ZX_SIGN_TIMESTAMP_URL=http://127.0.0.1:$(cat "$work/tsa-port")/ \
    scripts/release.sh -o "$stamped" >"$work/release.log" 2>&1; then
    for program in zx_agent.exe zx_excel.dll update.exe zxdata.exe "$setup"; do
      osslsigncode verify -CAfile "$ca/ca.pem" -TSA-CAfile "$ca/ca.pem" -in "$stamped/$program" >"$work/verify.log" 2>&1
      status=$?
      stamp=$(sed -n '/^Countersignatures:/,$ s/^\s*Timestamp time: //p' "$work/verify.log" | head -1)
      if [ $status = 0 ] && [ -n "$stamp" ] && grep -q 'Timestamp Server Signature verification: ok' "$work/verify.log"; then
        ok "$program: counter-signed by the authority at $stamp"
      else
        cat "$work/verify.log"
        bad "$program: no verified time stamp (exit $status)"
      fi
    done
    (cd "$stamped" && sha256sum --quiet -c SHA256SUMS) || bad "the time-stamped release's checksums do not match"
  else
    cat "$work/release.log"
    bad "the time-stamped release failed"
  fi
else
  bad "the time-stamping authority did not start"
fi
stop_authority
authority_pid=

# An authority that is not there, and one that takes the connection and never answers.
python3 -c '
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(8)
open(sys.argv[1], "w").write(str(s.getsockname()[1]))
time.sleep(300)' "$work/silent-port" &
authority_pid=$!
for _ in $(seq 100); do [ -s "$work/silent-port" ] || sleep 0.1; done
closed_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
while IFS='|' read -r what url; do
  rm -rf "$work/refused"
  ZX_SIGN_PKCS12=$ca/sign.p12 ZX_SIGN_PASSWORD='tajné heslo' ZX_SIGN_TIMESTAMP_URL=$url ZX_SIGN_TIMESTAMP_WAIT=3 \
    timeout 300 scripts/release.sh -o "$work/refused" >/dev/null 2>"$work/stderr"
  status=$?
  if [ $status != 0 ] && [ $status != 124 ] && [ "$(grep -c . "$work/stderr")" = 1 ] && [ ! -e "$work/refused" ]; then
    ok "$what: $(cat "$work/stderr")"
  else
    bad "$what: exit $status, stderr '$(cat "$work/stderr")', output $(ls "$work/refused" 2>/dev/null)"
  fi
done <<CASES
an authority that refuses the connection|http://127.0.0.1:$closed_port/
an authority that never answers|http://127.0.0.1:$(cat "$work/silent-port")/
CASES
stop_authority
authority_pid=

echo "-- the signed programs under Wine"
for arch in win32 win64; do
  ZX_WINEARCH=$arch ZX_SIGN_CA=$ca/ca.pem tests/release/run_signed.sh "$dist" build/win32 ||
    bad "the signed programs in a $arch prefix"
done

[ "$failures" = 0 ]
