#!/usr/bin/env bash
# drovanix-configure's Windows build under Wine, used as an administrator
# would:
#
# - a quick-support copy made from --server and --key, as scripts/demo.sh
#   makes it, runs the stand-in RustDesk client under the name that carries
#   those settings (worked out here independently: the JSON object in
#   base64url without padding, reversed), and --show and --show --json read
#   them back;
# - a key of the wrong length and a host with a scheme are refused with
#   nothing written; wrong usage gets two lines and exit status 2 (a name
#   that is not UTF-8 cannot reach the Windows build: its arguments arrive
#   as UTF-16; the unit tests cover that refusal);
# - the token of a managed copy comes from standard input (--token-file -).
#
#   configured_copy_test.sh CONFIGURE_EXE LAUNCHER_EXE
#
# Runs in the Wine prefix named by WINEPREFIX (the test command's throw-away
# one). Needs python3 and wine; installs nothing.
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 CONFIGURE_EXE LAUNCHER_EXE" >&2
  exit 2
fi
configure_exe=$1
launcher=$2

source "$(dirname "$0")/../wine_script.sh"
require_tools python3 wine winepath
require_throwaway_prefix
make_work_directory configured-copy

# The tool under Wine with "$work/launcher.exe" as --input and
# "$work/copy.exe" as --output, then the options given; standard input is
# passed on. Output and errors go to "$work/out" and "$work/err", CRs
# dropped; the exit status is the tool's.
configure_copy() {
  local status=0
  wine "$configure_exe" --input "$(windows_path "$work/launcher.exe")" \
    --output "$(windows_path "$work/copy.exe")" "$@" >"$work/out.raw" 2>"$work/err.raw" || status=$?
  tr -d '\r' <"$work/out.raw" >"$work/out"
  tr -d '\r' <"$work/err.raw" >"$work/err"
  return "$status"
}

show_copy() {
  local status=0
  wine "$configure_exe" --show "$(windows_path "$work/copy.exe")" "$@" >"$work/out.raw" 2>&1 ||
    status=$?
  tr -d '\r' <"$work/out.raw" >"$work/out"
  return "$status"
}

# The RustDesk file name for host "$2" and key "$3" after the prefix "$1".
settings_name() {
  python3 - "$@" <<'PYTHON'
import base64, json, sys
prefix, host, key = sys.argv[1:4]
text = json.dumps({"host": host, "key": key}, separators=(",", ":"))
encoded = base64.urlsafe_b64encode(text.encode()).decode().rstrip("=")
print(prefix + encoded[::-1] + ".exe")
PYTHON
}

# Runs "$work/copy.exe" with its temporary directory in "$work/run". A
# program started from Unix takes TEMP and TMP from the prefix's registry,
# one started by another Windows program from its environment, hence cmd,
# which waits for it; the paths go unquoted and must hold no space. The
# stand-in client appends its line to "$work/run/client.log".
run_copy() {
  local temp
  rm -rf "$work/run"
  mkdir -p "$work/run/temp"
  temp=$(windows_path "$work/run/temp")
  DROVANIX_STANDIN_LOG=$(windows_path "$work/run/client.log") \
    wine cmd /c "set TEMP=$temp&& set TMP=$temp&& $(windows_path "$work/copy.exe")" >/dev/null 2>&1
}

cp "$launcher" "$work/launcher.exe"
# A key as hbbs prints it: 32 bytes in standard base64 with padding.
server=rustdesk.example.test
key=$(head -c 32 /dev/urandom | base64)
name=$(settings_name rustdesk-qs-licensed- "$server" "$key")

# ------------------------------------------------ quick support from --server

before=$failures
if configure_copy --server "$server" --key "$key"; then
  run_copy || fail "wine could not run the copy"
  client_path=""
  [[ -s "$work/run/client.log" ]] && IFS=$'\t' read -r client_path _ _ <"$work/run/client.log"
  if [[ -z "$client_path" ]]; then
    fail "the stand-in client did not run"
  elif [[ $client_path != *"\\$name" ]]; then
    fail "the client ran as $client_path, not under the name $name"
  fi
  [[ ! -e "$work/run/temp/rustdesk-drovanix-error.txt" ]] ||
    fail "the launcher wrote an error log: $(cat "$work/run/temp/rustdesk-drovanix-error.txt")"
else
  fail "--server --key was refused: $(cat "$work/err")"
fi
passed_since "$before" "a copy made from --server and --key runs the client under the name carrying them"

before=$failures
show_copy || fail "--show failed: $(cat "$work/out")"
for expected in "filename: \"$name\"" "rustdesk host: \"$server\"" "rustdesk key: \"$key\"" \
  'rustdesk api: ""' 'rustdesk relay: ""' "check: passed"; do
  grep -qxF -- "$expected" "$work/out" || fail "--show does not say $expected: $(cat "$work/out")"
done
show_copy --json || fail "--show --json failed: $(cat "$work/out")"
python3 - "$work/out" "$server" "$key" <<'PYTHON' || fail "--show --json: $(cat "$work/out")"
import json, sys
report = json.load(open(sys.argv[1]))
settings = report["configurations"][0]["rustdeskSettings"]
assert settings == {"host": sys.argv[2], "key": sys.argv[3], "api": "", "relay": ""}, settings
assert report["check"] == {"passed": True}, report["check"]
PYTHON
passed_since "$before" "--show and --show --json read the settings back"

# ------------------------------------------------ refusals

# refused STATUS EXPECTED OPTION...: the tool ends with STATUS, its first
# line of errors holds EXPECTED, and no copy is written.
refused() {
  local status=$1 expected=$2 actual=0
  shift 2
  rm -f "$work/copy.exe"
  configure_copy "$@" </dev/null || actual=$?
  ((actual == status)) || fail "$* ended with $actual, not $status: $(cat "$work/err")"
  grep -qF -- "$expected" "$work/err" || fail "$* said otherwise: $(cat "$work/err")"
  [[ ! -e "$work/copy.exe" ]] || fail "$* wrote a copy"
}

before=$failures
refused 1 "is not the base64 text of a 32-byte public key" --server "$server" --key "${key:4}"
refused 1 "has a scheme" --server "https://$server" --key "$key"
refused 2 "drovanix-configure: --server needs --key" --server "$server"
[[ "$(cat "$work/err")" == "drovanix-configure: --server needs --key"$'\n'"Try 'drovanix-configure --help'." ]] ||
  fail "wrong usage says more than two lines: $(cat "$work/err")"
passed_since "$before" "bad keys and hosts are refused, wrong usage in two lines"

# ------------------------------------------------ token from standard input

before=$failures
token=$(head -c 30 /dev/urandom | base64 | tr '+/' '-_')
if printf '%s\n' "$token" | configure_copy --mode managed --api https://enroll.example.test \
  --token-file - --id-server "$server" --public-key "$key"; then
  show_copy || fail "--show of the managed copy failed: $(cat "$work/out")"
  grep -qxF "token: ******** (${#token} bytes)" "$work/out" ||
    fail "the managed copy does not carry the token: $(cat "$work/out")"
  grep -qxF "filename: \"$(settings_name rustdesk-licensed- "$server" "$key")\"" "$work/out" ||
    fail "the managed copy's name does not carry the settings: $(cat "$work/out")"
else
  fail "--token-file - was refused: $(cat "$work/err")"
fi
passed_since "$before" "--token-file - reads the token from standard input"

if ((failures > 0)); then
  echo "$failures failure(s)" >&2
  exit 1
fi
