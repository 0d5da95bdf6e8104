#!/usr/bin/env bash
# Signs the built launcher with a throw-away test CA and configures it with
# the real configure tool under Wine, both ways a person may go about it:
#
# - sign, then configure: a V1 and a V2 copy, each of which must still verify
#   and end with its trailer; reconfiguring must replace the trailer without
#   growth; a plain append of the same trailer must fail verification, which
#   shows that the check can tell;
# - configure, then sign, then --after-signing: the copy must verify and end
#   with the configuration that was signed into it.
#
# Then the copies run under Wine: the V1 copies must start the stand-in
# client and leave no error log, and a V2 copy must report its mode's
# validation error, which shows that its trailer was read and dispatched.
#
#   signed_launcher_test.sh CONFIGURE_EXE LAUNCHER_EXE
#
# Runs in the Wine prefix named by WINEPREFIX (the test command's throw-away
# one). Needs osslsigncode, openssl and wine; installs nothing.
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 CONFIGURE_EXE LAUNCHER_EXE" >&2
  exit 2
fi
configure_exe=$1
launcher=$2

for tool in osslsigncode openssl wine winepath; do
  if ! command -v "$tool" >/dev/null; then
    echo "FAIL: $tool is not installed" >&2
    exit 1
  fi
done
# Never the user's own prefix: the copies run programs and write files.
if [[ -z "${WINEPREFIX:-}" ]]; then
  echo "FAIL: WINEPREFIX is not set; run this test in a throw-away Wine prefix" >&2
  exit 1
fi
export WINEDEBUG=${WINEDEBUG:--all}

# Under /tmp, so that no path holds a space (see run_launcher).
work=$(mktemp -d /tmp/signed-launcher.XXXXXX)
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

windows_path() {
  winepath -w "$1"
}

# The configure tool under Wine, the files of --input and --output given as
# Windows paths; every other option but --after-signing takes a value.
configure() {
  local arguments=() option
  while (($# > 0)); do
    option=$1
    shift
    case $option in
      --input | --output) arguments+=("$option" "$(windows_path "$1")") && shift ;;
      --after-signing) arguments+=("$option") ;;
      *) arguments+=("$option" "$1") && shift ;;
    esac
  done
  wine "$configure_exe" "${arguments[@]}" >"$work/configure.out" 2>&1 || {
    fail "drovanix-configure ${arguments[*]} failed: $(tr -d '\r' <"$work/configure.out")"
    return 1
  }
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

sign() {
  osslsigncode sign -certs "$work/signer.pem" -key "$work/signer.key" \
    -n "Drovanix Quick Support" -h sha256 -in "$1" -out "$2" >/dev/null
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

# Runs a copy of the launcher in a temporary directory of its own. A program
# started from Unix takes TEMP and TMP from the prefix's registry, one
# started by another Windows program from its environment, hence cmd, which
# waits for it. Wine would pass quotes inside cmd's command to cmd as \", so
# the paths go unquoted and must hold no space. The stand-in client appends
# its line to "$2/client.log".
run_launcher() {
  local copy=$1 run_dir=$2 temp
  mkdir -p "$run_dir/temp"
  temp=$(windows_path "$run_dir/temp")
  DROVANIX_STANDIN_LOG=$(windows_path "$run_dir/client.log") \
    wine cmd /c "set TEMP=$temp&& set TMP=$temp&& $(windows_path "$copy")" >/dev/null 2>&1
}

error_log_of() {
  echo "$1/temp/rustdesk-drovanix-error.txt"
}

make_certificates
sign "$launcher" "$work/signed.exe"
verifies "$work/signed.exe" || fail "the freshly signed launcher does not verify: $(cat "$work/signed.exe.verify")"

# A quick-support name of about the usual length (a 180-character settings
# string) that stays within a Windows file name's 255 characters.
quick_name="rustdesk-qs-licensed-$(printf '0123456789%.0s' {1..18}).exe"
printf '%s' "$quick_name" >"$work/v1.payload"
write_trailer "$work/v1.payload" DROVANIX_CONFIG_V1 "$work/v1.trailer"
v1_options=(--filename "$quick_name")
# The API address is swapped in place for an invalid one of the same length
# before the V2 copy runs (see there).
api_address="https://api.example.test"
v2_options=(--mode managed --api "$api_address" --token "$(printf 't0k3n%.0s' {1..8})"
  --id-server id.example.test --public-key cHVibGljLWtleQ --filename rustdesk-licensed-x.exe)

# The tool writes the V2 payload as compact JSON; on an unsigned launcher it
# appends the trailer, so that copy shows the bytes to expect.
before=$failures
if configure --input "$launcher" --output "$work/unsigned-v2.exe" "${v2_options[@]}"; then
  launcher_size=$(stat -c %s "$launcher")
  cmp -s -n "$launcher_size" "$launcher" "$work/unsigned-v2.exe" ||
    fail "configuring the unsigned launcher changed its bytes"
  tail -c +$((launcher_size + 1)) "$work/unsigned-v2.exe" >"$work/v2.trailer"
  [[ $(tail -c 18 "$work/v2.trailer") == DROVANIX_CONFIG_V2 ]] ||
    fail "the unsigned V2 copy does not end with a V2 trailer"
fi
passed_since "$before" "an unsigned launcher is configured by a plain append"

# ------------------------------------------------ sign, then configure

for form in v1 v2; do
  options_name="${form}_options[@]"
  configured="$work/signed-$form.exe"
  before=$failures
  if configure --input "$work/signed.exe" --output "$configured" "${!options_name}"; then
    verifies "$configured" || fail "$form: the configured signed launcher does not verify: $(cat "$configured.verify")"
    ends_with "$configured" "$work/$form.trailer" || fail "$form: the configured file does not end with its trailer"
  fi
  passed_since "$before" "${form^^} placed in the certificate table" \
    "($(stat -c %s "$work/signed.exe") -> $(stat -c %s "$configured" 2>/dev/null || echo '?') bytes), signature verifies"
done

# Reconfiguring a configured copy must give what configuring the signed
# original gives: the earlier trailer is gone, and nothing grows.
before=$failures
if configure --input "$work/signed-v1.exe" --output "$work/reconfigured.exe" "${v2_options[@]}"; then
  cmp -s "$work/reconfigured.exe" "$work/signed-v2.exe" ||
    fail "reconfiguring V1 to V2 differs from configuring the signed original with V2"
  verifies "$work/reconfigured.exe" || fail "the reconfigured launcher does not verify"
fi
passed_since "$before" "reconfiguring V1 -> V2 replaces the trailer without growth"

# The negative control: appending after the certificate table breaks the
# signature, which is what placing the trailer avoids.
cat "$work/signed.exe" "$work/v1.trailer" >"$work/appended.exe"
if verifies "$work/appended.exe"; then
  fail "a plain append to the signed launcher still verifies; the check cannot tell"
else
  echo "ok: a plain append after the signature fails verification"
fi

# ------------------------------- configure, then sign, then --after-signing

before=$failures
if configure --input "$launcher" --output "$work/configured-v1.exe" "${v1_options[@]}"; then
  sign "$work/configured-v1.exe" "$work/configured-then-signed.exe"
  verifies "$work/configured-then-signed.exe" || fail "the configured, then signed launcher does not verify"
  # Signing buried the trailer in front of the certificate table.
  ends_with "$work/configured-then-signed.exe" "$work/v1.trailer" &&
    fail "the signed file still ends with its trailer; there is nothing for --after-signing to do"
  if configure --after-signing --input "$work/configured-then-signed.exe" --output "$work/after-signing.exe"; then
    verifies "$work/after-signing.exe" || fail "after signing: the copy does not verify: $(cat "$work/after-signing.exe.verify")"
    ends_with "$work/after-signing.exe" "$work/v1.trailer" || fail "after signing: the copy does not end with the signed-in trailer"
  fi
fi
passed_since "$before" "configure, sign, --after-signing: the signed-in trailer ends the file, signature verifies"

# ------------------------------------------------------------ run under Wine

for copy in signed-v1 after-signing; do
  before=$failures
  run_dir="$work/run-$copy"
  if [[ -f "$work/$copy.exe" ]]; then
    run_launcher "$work/$copy.exe" "$run_dir" || fail "$copy: wine could not run the copy"
    if [[ ! -s "$run_dir/client.log" ]]; then
      fail "$copy: the stand-in client did not run"
    elif ! IFS=$'\t' read -r client_path _ _ <"$run_dir/client.log" || [[ $client_path != *"\\$quick_name" ]]; then
      fail "$copy: the client ran under another name: $(cat "$run_dir/client.log")"
    fi
    error_log=$(error_log_of "$run_dir")
    [[ ! -e "$error_log" ]] || fail "$copy: the launcher wrote an error log: $(cat "$error_log")"
  else
    fail "$copy: no copy to run"
  fi
  passed_since "$before" "$copy runs the stand-in client under its quick-support name, no error log"
done

# The tool refuses a configuration that the launcher would refuse, so the V2
# copy to run is the signed V2 copy with its API address swapped for plain
# HTTP to another host, same length, which managed mode rejects before it
# changes anything. The swap stays inside the certificate table, outside the
# signed bytes (only the PE checksum no longer matches, which Windows does
# not check for programs).
before=$failures
invalid_address="http://api.example.test/"
if [[ -f "$work/signed-v2.exe" && ${#invalid_address} -eq ${#api_address} ]]; then
  # Byte for byte: the C locale takes any byte as a character.
  LC_ALL=C sed "s|\"${api_address//./\\.}\"|\"$invalid_address\"|" "$work/signed-v2.exe" >"$work/invalid-v2.exe"
  # Unswapped, the copy would really install; it does not run then.
  if cmp -s "$work/invalid-v2.exe" "$work/signed-v2.exe"; then
    fail "invalid-v2: the V2 copy holds no API address to swap"
  else
    run_dir="$work/run-invalid-v2"
    run_launcher "$work/invalid-v2.exe" "$run_dir" || fail "invalid-v2: wine could not run the copy"
    error_log=$(error_log_of "$run_dir")
    if [[ ! -e "$error_log" ]]; then
      fail "invalid-v2: the launcher wrote no error log"
    elif ! grep -qF "managed installation API URL is invalid" "$error_log"; then
      fail "invalid-v2: the error log holds something else: $(cat "$error_log")"
    fi
    [[ ! -e "$run_dir/client.log" ]] || fail "invalid-v2: the stand-in client ran"
  fi
else
  fail "invalid-v2: no signed V2 copy to run, or addresses of different lengths"
fi
passed_since "$before" "a signed V2 copy is read and dispatched to managed mode, which rejects its address"

if ((failures > 0)); then
  echo "signed launcher test: $failures failure(s)" >&2
  exit 1
fi
echo "signed launcher test: passed"
