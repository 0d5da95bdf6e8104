#!/usr/bin/env bash
# Signs a launcher with a throw-away test CA, configures the signed file with
# a V1 and with a V2 trailer, and checks that the Authenticode signature still
# verifies, that the file ends with the trailer, that reconfiguring replaces
# the trailer without growth, and that a plain append breaks the signature.
#
#   signed_launcher_test.sh PLACE_TRAILER LAUNCHER_EXE [KEEP_DIR]
#
# PLACE_TRAILER is the host driver built from tests/signing. KEEP_DIR, when
# given, receives the configured signed copies (signed-v1.exe, signed-v2.exe)
# and the test CA (test-ca.pem) so that they can be run under Wine afterwards.
# Needs osslsigncode and openssl; installs nothing.
set -euo pipefail

if [[ $# -lt 2 || $# -gt 3 ]]; then
  echo "usage: $0 PLACE_TRAILER LAUNCHER_EXE [KEEP_DIR]" >&2
  exit 2
fi
place_trailer=$1
launcher=$2
keep_dir=${3:-}

for tool in osslsigncode openssl; do
  if ! command -v "$tool" >/dev/null; then
    echo "FAIL: $tool is not installed" >&2
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/signed-launcher.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Reports a step as passed when it added no failure since `$1`.
passed_since() {
  local before=$1
  shift
  if ((failures == before)); then echo "ok: $*"; fi
}

# A root CA and a code-signing certificate issued by it, valid for two days.
make_certificates() {
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Drovanix Test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" \
    -keyout "$work/ca.key" -out "$work/ca.pem" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -subj "/CN=Drovanix Test Signer" \
    -keyout "$work/signer.key" -out "$work/signer.csr" 2>/dev/null
  printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature" \
    "extendedKeyUsage=codeSigning" >"$work/signer.ext"
  openssl x509 -req -in "$work/signer.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" \
    -CAcreateserial -days 2 -extfile "$work/signer.ext" -out "$work/signer.pem" 2>/dev/null
}

# Verification output goes to "$1.verify"; the status is osslsigncode's, but
# a PE checksum that no longer matches the file also counts as a failure.
verifies() {
  osslsigncode verify -CAfile "$work/ca.pem" -in "$1" >"$1.verify" 2>&1 &&
    ! grep -q "invalid PE checksum" "$1.verify"
}

# The bytes of a trailer: payload, its length as 32-bit little endian, magic.
write_trailer() {
  local payload_file=$1 magic=$2 out=$3 n
  n=$(stat -c %s "$payload_file")
  {
    cat "$payload_file"
    printf "\\$(printf %03o $((n & 255)))\\$(printf %03o $((n >> 8 & 255)))"
    printf "\\$(printf %03o $((n >> 16 & 255)))\\$(printf %03o $((n >> 24 & 255)))"
    printf '%s' "$magic"
  } >"$out"
}

ends_with() {
  local file=$1 tail_file=$2
  cmp -s <(tail -c "$(stat -c %s "$tail_file")" "$file") "$tail_file"
}

make_certificates
osslsigncode sign -certs "$work/signer.pem" -key "$work/signer.key" \
  -n "Drovanix Quick Support" -h sha256 -in "$launcher" -out "$work/signed.exe" >/dev/null
verifies "$work/signed.exe" || fail "the freshly signed launcher does not verify: $(cat "$work/signed.exe.verify")"

# A quick-support name of about the usual length (a 180-character settings
# string) that stays within a Windows file name's 255 characters.
printf 'rustdesk-qs-licensed-%s.exe' "$(printf '0123456789%.0s' {1..18})" >"$work/v1.payload"
printf '%s' '{"mode":"managed","api":"https://api.example.com","token":"t0k3n","filename":"rustdesk-licensed-x.exe"}' \
  >"$work/v2.payload"
write_trailer "$work/v1.payload" DROVANIX_CONFIG_V1 "$work/v1.trailer"
write_trailer "$work/v2.payload" DROVANIX_CONFIG_V2 "$work/v2.trailer"

for form in V1 V2; do
  lower=${form,,}
  configured="$work/signed-$lower.exe"
  before=$failures
  "$place_trailer" place "$form" "$work/$lower.payload" "$work/signed.exe" "$configured"
  verifies "$configured" || fail "$form: the configured signed launcher does not verify: $(cat "$configured.verify")"
  ends_with "$configured" "$work/$lower.trailer" || fail "$form: the configured file does not end with its trailer"
  passed_since "$before" "$form placed in the certificate table" \
    "($(stat -c %s "$work/signed.exe") -> $(stat -c %s "$configured") bytes), signature verifies"
done

# Reconfiguring a configured copy must give what configuring the signed
# original gives: the earlier trailer is gone, and nothing grows.
before=$failures
"$place_trailer" place V2 "$work/v2.payload" "$work/signed-v1.exe" "$work/reconfigured.exe"
cmp -s "$work/reconfigured.exe" "$work/signed-v2.exe" ||
  fail "reconfiguring V1 to V2 differs from configuring the signed original with V2"
verifies "$work/reconfigured.exe" || fail "the reconfigured launcher does not verify"
passed_since "$before" "reconfiguring V1 -> V2 replaces the trailer without growth"

# The negative control: appending after the certificate table breaks the
# signature, which is what placing the trailer avoids.
"$place_trailer" append V1 "$work/v1.payload" "$work/signed.exe" "$work/appended.exe"
ends_with "$work/appended.exe" "$work/v1.trailer" || fail "the plain append does not end with its trailer"
if verifies "$work/appended.exe"; then
  fail "a plain append to the signed launcher still verifies; the check cannot tell"
else
  echo "ok: a plain append after the signature fails verification"
fi

if [[ -n "$keep_dir" ]]; then
  mkdir -p "$keep_dir"
  cp "$work/signed-v1.exe" "$work/signed-v2.exe" "$keep_dir/"
  cp "$work/ca.pem" "$keep_dir/test-ca.pem"
  echo "kept the configured signed copies in $keep_dir"
fi

if ((failures > 0)); then
  echo "signed launcher test: $failures failure(s)" >&2
  exit 1
fi
echo "signed launcher test: passed"
