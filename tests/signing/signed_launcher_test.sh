#!/usr/bin/env bash
# A signed launcher acts only on a configuration that its publisher chose.
# The script signs launchers with a throw-away test CA (osslsigncode),
# configures them with the real configure tool and runs the copies under
# Wine:
#
# - configure, then sign: a V1 and a V2 copy verify; the V1 copy starts the
#   stand-in client, a V2 copy reaches managed mode;
# - an elevated run (under Wine every process is one) of a signed managed
#   copy has Windows check its signature: the copy installs, the same copy
#   with one byte of its signed-in configuration changed is refused and
#   installs nothing; a quick-support copy so changed still runs its client,
#   as quick support never asks for that check;
# - a configuration added to a signed launcher outside its signature, in the
#   certificate table (written here by hand: the tool refuses to) or
#   appended after it, is not acted on; beside a signed-in configuration,
#   the signed-in one runs;
# - a launcher built with a configuration key (a second build of the
#   launcher alone, with a key made here), signed, then configured with
#   --config-key by the tool's Linux build: the copy verifies and runs; a
#   changed payload byte, a signature by another key and a plain trailer are
#   refused.
#
#   signed_launcher_test.sh CONFIGURE_EXE LAUNCHER_EXE
#
# CONFIGURE_EXE is the tool's Windows build, run under Wine; the Linux build
# (which alone signs with a configuration key) is built here. Runs in the
# Wine prefix named by WINEPREFIX (the test command's throw-away one).
# Needs osslsigncode, openssl, python3, cmake, the compilers and wine;
# installs nothing.
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 CONFIGURE_EXE LAUNCHER_EXE" >&2
  exit 2
fi
configure_exe=$1
launcher=$2
root=$(cd "$(dirname "$0")/../.." && pwd)

source "$root/tests/wine_script.sh"
require_tools osslsigncode openssl python3 cmake wine winepath
require_throwaway_prefix
make_work_directory signed-launcher

# The configure tool's Windows build under Wine, the files of --input,
# --output, --config-key and --show given as Windows paths; every option
# takes a value. Its output goes to "$work/configure.out".
run_configure() {
  local arguments=() option
  while (($# > 0)); do
    option=$1
    shift
    case $option in
      --input | --output | --config-key | --show) arguments+=("$option" "$(windows_path "$1")") ;;
      *) arguments+=("$option" "$1") ;;
    esac
    shift
  done
  wine "$configure_exe" "${arguments[@]}" >"$work/configure.out" 2>&1
}

configure() {
  run_configure "$@" || {
    fail "drovanix-configure $* failed: $(tr -d '\r' <"$work/configure.out")"
    return 1
  }
}

# The tool must refuse with a message that holds `$1`.
configure_refuses() {
  local expected=$1
  shift
  if run_configure "$@"; then
    fail "drovanix-configure $* did not refuse"
  elif ! grep -qF -- "$expected" "$work/configure.out"; then
    fail "drovanix-configure $* refused otherwise: $(tr -d '\r' <"$work/configure.out")"
  fi
}

# What `drovanix-configure --show` says of "$work/$1.exe" must hold each of
# the lines "$2"...: where a configuration lies, what vouches for it,
# whether the launcher acts on it.
show_says() {
  local copy=$1 expected
  shift
  run_configure --show "$work/$copy.exe" || true
  for expected in "$@"; do
    tr -d '\r' <"$work/configure.out" | grep -qxF -- "$expected" ||
      fail "$copy: --show does not say \"$expected\": $(tr -d '\r' <"$work/configure.out")"
  done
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

# What someone without the signing key can do to a signed launcher: make
# the file "$3" from the signed "$1" whose certificate table ends with the
# bytes of "$2". The last WIN_CERTIFICATE entry and the security directory
# entry grow to take them in, zero padding in front of them keeps the table
# a multiple of 8 bytes long, and the signature itself is untouched.
put_in_certificate_table() {
  python3 - "$@" <<'EOF'
import struct
import sys

source, data_file, target = sys.argv[1:4]
image = bytearray(open(source, "rb").read())
data = open(data_file, "rb").read()
optional_header = struct.unpack_from("<I", image, 0x3C)[0] + 4 + 20
pe32_plus = struct.unpack_from("<H", image, optional_header)[0] == 0x20B
security_entry = optional_header + (112 if pe32_plus else 96) + 4 * 8
table, size = struct.unpack_from("<II", image, security_entry)
assert size and table + size == len(image), "the certificate table must end the file"
last = table
while True:
    following = last + (struct.unpack_from("<I", image, last)[0] + 7) // 8 * 8
    if following >= table + size:
        break
    last = following
image += bytes(-(len(image) + len(data)) % 8) + data
struct.pack_into("<I", image, last, len(image) - last)
struct.pack_into("<I", image, security_entry + 4, len(image) - table)
open(target, "wb").write(image)
EOF
}

# ECDSA P-256 over SHA-256 of file "$2" with the PEM key "$1", written to
# "$3" as the configure tool writes it: r then s, 32 big-endian bytes each,
# instead of the DER SEQUENCE that openssl gives.
raw_signature() {
  openssl dgst -sha256 -sign "$1" -out "$3.der" "$2"
  python3 - "$3.der" "$3" <<'EOF'
import sys

der = open(sys.argv[1], "rb").read()
assert der[0] == 0x30 and der[1] < 0x80, "a P-256 signature is a short DER SEQUENCE"
at, raw = 2, b""
for _ in range(2):
    assert der[at] == 0x02, "each half is an INTEGER"
    length = der[at + 1]
    raw += der[at + 2:at + 2 + length].lstrip(b"\0").rjust(32, b"\0")
    at += 2 + length
open(sys.argv[2], "wb").write(raw)
EOF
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

# Runs "$work/$1.exe", which must start the stand-in client under the name
# "$2" and leave no error log.
expect_client_runs() {
  local copy=$1 name=$2 run_dir="$work/run-$1" client_path error_log
  if [[ ! -f "$work/$copy.exe" ]]; then
    fail "$copy: no copy to run"
    return
  fi
  run_launcher "$work/$copy.exe" "$run_dir" || fail "$copy: wine could not run the copy"
  if [[ ! -s "$run_dir/client.log" ]]; then
    fail "$copy: the stand-in client did not run"
  elif ! IFS=$'\t' read -r client_path _ _ <"$run_dir/client.log" || [[ $client_path != *"\\$name" ]]; then
    fail "$copy: the client ran under another name: $(cat "$run_dir/client.log")"
  fi
  error_log=$(error_log_of "$run_dir")
  [[ ! -e "$error_log" ]] || fail "$copy: the launcher wrote an error log: $(cat "$error_log")"
}

# Runs "$work/$1.exe", which must start nothing and leave an error log that
# holds "$2".
expect_refused() {
  local copy=$1 expected=$2 run_dir="$work/run-$1" error_log
  if [[ ! -f "$work/$copy.exe" ]]; then
    fail "$copy: no copy to run"
    return
  fi
  run_launcher "$work/$copy.exe" "$run_dir" || fail "$copy: wine could not run the copy"
  error_log=$(error_log_of "$run_dir")
  if [[ ! -e "$error_log" ]]; then
    fail "$copy: the launcher wrote no error log"
  elif ! grep -qF -- "$expected" "$error_log"; then
    fail "$copy: the error log holds something else: $(cat "$error_log")"
  fi
  [[ ! -e "$run_dir/client.log" ]] || fail "$copy: the stand-in client ran"
}

not_covered="launcher configuration is not covered by the launcher's signature"
signature_invalid="launcher configuration signature is invalid"

make_certificates
sign "$launcher" "$work/signed.exe"
verifies "$work/signed.exe" || fail "the freshly signed launcher does not verify: $(cat "$work/signed.exe.verify")"

# A quick-support name of about the usual length (a 180-character settings
# string) that stays within a Windows file name's 255 characters.
quick_name="rustdesk-qs-licensed-$(printf '0123456789%.0s' {1..18}).exe"
printf '%s' "$quick_name" >"$work/v1.payload"
write_trailer "$work/v1.payload" DROVANIX_CONFIG_V1 "$work/v1.trailer"
v1_options=(--filename "$quick_name")
other_name="rustdesk-qs-licensed-other.exe"
printf '%s' "$other_name" >"$work/other-v1.payload"
write_trailer "$work/other-v1.payload" DROVANIX_CONFIG_V1 "$work/other-v1.trailer"
# The API address is swapped for an invalid one of the same length in a
# copy that is signed afterwards (see there).
api_address="https://api.example.test"
v2_options=(--mode managed --api "$api_address" --token "$(printf 't0k3n%.0s' {1..8})"
  --id-server id.example.test --public-key cHVibGlj --filename rustdesk-licensed-x.exe)

# --------------------------------------------------- configure, then sign

for form in v1 v2; do
  options_name="${form}_options[@]"
  before=$failures
  if configure --input "$launcher" --output "$work/$form.exe" "${!options_name}"; then
    sign "$work/$form.exe" "$work/signed-$form.exe"
    verifies "$work/signed-$form.exe" ||
      fail "$form: the configured, then signed launcher does not verify: $(cat "$work/signed-$form.exe.verify")"
  fi
  passed_since "$before" "${form^^}: configured, then signed, the copy verifies"
done

before=$failures
expect_client_runs signed-v1 "$quick_name"
show_says signed-v1 "configuration: in front of the certificate table" \
  "vouched for by: the Authenticode signature covers it" "acted on: yes"
passed_since "$before" "the signed V1 copy runs the stand-in client under its quick-support name"

# The tool refuses a configuration that the launcher would refuse, so the V2
# copy to run is the tool's unsigned V2 copy with its API address swapped
# for plain HTTP to another host, same length, which managed mode rejects
# before it changes anything; signed afterwards, the copy verifies.
before=$failures
invalid_address="http://api.example.test/"
if [[ -f "$work/v2.exe" && ${#invalid_address} -eq ${#api_address} ]]; then
  # Byte for byte: the C locale takes any byte as a character.
  LC_ALL=C sed "s|\"${api_address//./\\.}\"|\"$invalid_address\"|" "$work/v2.exe" >"$work/invalid-v2.exe"
  # Unswapped, the copy would really install; it does not run then.
  if cmp -s "$work/invalid-v2.exe" "$work/v2.exe"; then
    fail "invalid-v2: the V2 copy holds no API address to swap"
  else
    sign "$work/invalid-v2.exe" "$work/signed-invalid-v2.exe"
    verifies "$work/signed-invalid-v2.exe" || fail "signed-invalid-v2: the copy does not verify"
    expect_refused signed-invalid-v2 "managed installation API URL is invalid"
  fi
else
  fail "invalid-v2: no V2 copy to swap, or addresses of different lengths"
fi
passed_since "$before" "a signed V2 copy is read and dispatched to managed mode, which rejects its address"

# ------------------------------------- the signature of an elevated run

# "$3" is "$1" with the text "$2", found in it once, replaced by "$4", which
# differs from it in one byte: a byte of the signed-in configuration, so
# the copy keeps its signature but no longer its digest.
change_signed_byte() {
  python3 - "$@" <<'PYTHON'
import sys

source, text, target, replacement = (sys.argv[1], sys.argv[2].encode(), sys.argv[3],
                                     sys.argv[4].encode())
assert len(text) == len(replacement), "the replacement is as long as the text"
assert sum(a != b for a, b in zip(text, replacement)) == 1, "one byte differs"
image = open(source, "rb").read()
assert image.count(text) == 1, "the text must be in the copy once"
open(target, "wb").write(image.replace(text, replacement))
PYTHON
}

program_data="$WINEPREFIX/drive_c/ProgramData"
managed_state="$program_data/DrovanixDesk"
bad_digest="launcher signature is invalid (WinVerifyTrust 0x80096010)"

before=$failures
if [[ -e "$managed_state" ]]; then
  fail "tampered-v2: $managed_state exists before the run"
elif [[ -f "$work/signed-v2.exe" ]]; then
  change_signed_byte "$work/signed-v2.exe" '"token":"t0k3n' "$work/tampered-v2.exe" '"token":"T0k3n'
  verifies "$work/tampered-v2.exe" && fail "tampered-v2: the changed copy still verifies"
  expect_refused tampered-v2 "$bad_digest"
  [[ ! -e "$managed_state" ]] || fail "tampered-v2: the refused copy installed: $(find "$managed_state")"
else
  fail "tampered-v2: no signed V2 copy to change"
fi
passed_since "$before" "a signed managed copy with a changed configuration byte is refused and installs nothing"

# The stand-in sc.exe registers and starts the enrollment service: it goes
# again afterwards, with what the run wrote, so the prefix is as it was.
before=$failures
if [[ -f "$work/signed-v2.exe" ]]; then
  run_launcher "$work/signed-v2.exe" "$work/run-signed-v2" || fail "signed-v2: wine could not run the copy"
  error_log=$(error_log_of "$work/run-signed-v2")
  [[ ! -e "$error_log" ]] || fail "signed-v2: the launcher wrote an error log: $(cat "$error_log")"
  [[ -s "$managed_state/Enrollment/enrollment.json" ]] || fail "signed-v2: no enrollment.json was written"
  wine sc.exe stop DrovanixDeskEnrollment >/dev/null 2>&1 || true
  wine sc.exe delete DrovanixDeskEnrollment >/dev/null 2>&1 || true
  rm -rf "$managed_state"
fi
passed_since "$before" "the configured, then signed managed copy passes the check and installs"

before=$failures
if [[ -f "$work/signed-v1.exe" ]]; then
  changed_name="${quick_name%0123456789.exe}1123456789.exe"
  change_signed_byte "$work/signed-v1.exe" 0123456789.exe "$work/tampered-v1.exe" 1123456789.exe
  verifies "$work/tampered-v1.exe" && fail "tampered-v1: the changed copy still verifies"
  expect_client_runs tampered-v1 "$changed_name"
else
  fail "tampered-v1: no signed V1 copy to change"
fi
passed_since "$before" "quick support does not check the signature: a changed signed byte still runs the client"

# ------------------------------- configuration outside the signed bytes

before=$failures
configure_refuses "configure the unsigned launcher and sign the copy" \
  --input "$work/signed.exe" --output "$work/refused.exe" "${v1_options[@]}"
[[ ! -e "$work/refused.exe" ]] || fail "the refused copy was written"
passed_since "$before" "the tool refuses to configure a signed launcher without a configuration key"

before=$failures
put_in_certificate_table "$work/signed.exe" "$work/v1.trailer" "$work/in-table.exe"
cat "$work/signed.exe" "$work/v1.trailer" >"$work/appended.exe"
expect_refused in-table "$not_covered"
expect_refused appended "$not_covered"
show_says in-table "configuration: in the certificate table" "vouched for by: nothing" "acted on: no"
passed_since "$before" "a configuration in the certificate table or after it is not acted on"

before=$failures
if [[ -f "$work/signed-v1.exe" ]]; then
  put_in_certificate_table "$work/signed-v1.exe" "$work/other-v1.trailer" "$work/signed-in-and-table.exe"
  expect_client_runs signed-in-and-table "$quick_name"
else
  fail "signed-in-and-table: no signed V1 copy to add to"
fi
passed_since "$before" "beside a different configuration in the certificate table the signed-in one runs"

before=$failures
configure_refuses "cannot sign with a configuration key" --config-key "$work/ca.key" \
  --input "$launcher" --output "$work/refused.exe" "${v1_options[@]}"
passed_since "$before" "the tool's Windows build refuses --config-key"

# --------------------------------- a launcher built with a configuration key

# The launcher alone, built like the windows preset builds it, and the
# configure tool's Linux build, each in a build directory of its own.
build_key_tools() {
  local log="$work/key-build.log"
  openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$work/config-key.pem" 2>>"$log" &&
    openssl pkey -in "$work/config-key.pem" -pubout -out "$work/config-key.pub.pem" 2>>"$log" &&
    openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$work/other-key.pem" 2>>"$log" &&
    cmake --preset windows -S "$root" -B "$work/key-launcher" -DDROVANIX_BUILD_TESTS=OFF \
      -DDROVANIX_CONFIG_PUBLIC_KEY="$work/config-key.pub.pem" >>"$log" 2>&1 &&
    cmake --build "$work/key-launcher" --target drovanix-quick-support -j 2 >>"$log" 2>&1 &&
    cmake --preset host -S "$root" -B "$work/host-tool" -DDROVANIX_BUILD_TESTS=OFF >>"$log" 2>&1 &&
    cmake --build "$work/host-tool" --target drovanix-configure -j 2 >>"$log" 2>&1
}

# The configure tool's Linux build; its output goes to "$work/configure.out".
host_configure() {
  "$work/host-tool/drovanix-configure" "$@" >"$work/configure.out" 2>&1 || {
    fail "drovanix-configure (Linux) $* failed: $(cat "$work/configure.out")"
    return 1
  }
}

echo "Building a launcher with a configuration key and the configure tool for Linux"
build_start=$SECONDS
if build_key_tools; then
  echo "built in $((SECONDS - build_start)) s"
else
  fail "building the launcher with a configuration key failed: $(tail -n 30 "$work/key-build.log")"
  echo "signed launcher test: $failures failure(s)" >&2
  exit 1
fi
key_launcher="$work/key-launcher/drovanix-quick-support.exe"
sign "$key_launcher" "$work/key-signed.exe"
# The signature block behind a trailer: 64 signature bytes, then its magic.
block_size=$((64 + 18))

before=$failures
if host_configure --config-key "$work/config-key.pem" --input "$work/key-signed.exe" \
    --output "$work/key-v1.exe" "${v1_options[@]}"; then
  verifies "$work/key-v1.exe" || fail "key-v1: the key-signed copy does not verify: $(cat "$work/key-v1.exe.verify")"
  cmp -s <(head -c "-$block_size" "$work/key-v1.exe" | tail -c "$(stat -c %s "$work/v1.trailer")") \
    "$work/v1.trailer" || fail "key-v1: the copy does not end with the trailer and one signature block"
  expect_client_runs key-v1 "$quick_name"
  # The Windows build of the tool checks the signature with CNG, as the
  # launcher does.
  show_says key-v1 "configuration: in the certificate table" \
    "vouched for by: the configuration key signed it" "acted on: yes"
  # Reconfiguring replaces the key-signed configuration: the same trailer
  # again gives a copy of the same size.
  if host_configure --config-key "$work/config-key.pem" --input "$work/key-v1.exe" \
      --output "$work/key-again.exe" "${v1_options[@]}"; then
    [[ $(stat -c %s "$work/key-again.exe") -eq $(stat -c %s "$work/key-v1.exe") ]] ||
      fail "key-again: reconfiguring changed the size"
    verifies "$work/key-again.exe" || fail "key-again: the reconfigured copy does not verify"
  fi
fi
passed_since "$before" "signed, then configured with --config-key: the copy verifies and runs the client"

before=$failures
if host_configure --config-key "$work/config-key.pem" --input "$key_launcher" \
    --output "$work/key-unsigned-v1.exe" "${v1_options[@]}"; then
  expect_client_runs key-unsigned-v1 "$quick_name"
fi
passed_since "$before" "a key-signed configuration appended to the unsigned launcher runs the client"

before=$failures
if "$work/host-tool/drovanix-configure" --config-key "$work/other-key.pem" --input "$work/key-signed.exe" \
    --output "$work/refused.exe" "${v1_options[@]}" >"$work/configure.out" 2>&1; then
  fail "the tool signed with a key that the launcher was not built with"
elif ! grep -qF -- "--config-key is not the configuration key built into the launcher" "$work/configure.out"; then
  fail "the tool refused another key otherwise: $(cat "$work/configure.out")"
fi
passed_since "$before" "the tool refuses a key that the launcher was not built with"

# The refused forms, each made from the key-signed copy: its last bytes are
# trailer | signature | magic, the payload a name of digits ending in
# "9.exe", in which an 8 keeps the name valid.
before=$failures
if [[ -f "$work/key-v1.exe" ]]; then
  size=$(stat -c %s "$work/key-v1.exe")
  cp "$work/key-v1.exe" "$work/key-changed.exe"
  printf 8 | dd of="$work/key-changed.exe" bs=1 seek=$((size - block_size - 22 - 5)) conv=notrunc status=none
  [[ $(tail -c $((block_size + 22 + 5)) "$work/key-changed.exe" | head -c 5) == 8.exe ]] ||
    fail "key-changed: the byte changed is not the last digit of the name"
  expect_refused key-changed "$signature_invalid"

  cp "$work/key-v1.exe" "$work/key-other.exe"
  raw_signature "$work/other-key.pem" "$work/v1.trailer" "$work/other.signature"
  dd if="$work/other.signature" of="$work/key-other.exe" bs=1 seek=$((size - block_size)) conv=notrunc status=none
  expect_refused key-other "$signature_invalid"
else
  fail "key-changed, key-other: no key-signed copy to change"
fi
put_in_certificate_table "$work/key-signed.exe" "$work/v1.trailer" "$work/key-plain.exe"
expect_refused key-plain "$not_covered"
passed_since "$before" "a changed payload byte, another key's signature and a plain trailer are refused"

if ((failures > 0)); then
  echo "signed launcher test: $failures failure(s)" >&2
  exit 1
fi
echo "signed launcher test: passed"
