#!/usr/bin/env bash
# Builds everything, makes a configured copy of the launcher with the
# configure tool, runs it under Wine in a throw-away prefix (with the stand-in
# payloads built in) and tells in plain words what happened.
#
#   scripts/demo.sh              quick support: the stand-in RustDesk client
#                                runs under its configured name and is cleaned up
#   scripts/demo.sh managed      managed enrollment: the enrollment files are
#                                laid down and the service "DrovanixDeskEnrollment"
#                                is registered and started
#   scripts/demo.sh credentials  credential helper: both helper services are
#                                installed and started, then a second run stops
#                                and replaces them
#
# Meant for a fresh Debian 12 machine as root: installs what is missing first.
set -euo pipefail

usage() {
  echo "usage: $0 [managed | credentials]" >&2
  exit 2
}

mode="${1:-quick-support}"
case "$mode" in
  quick-support | managed | credentials) ;;
  *) usage ;;
esac
(($# <= 1)) || usage

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
source "$root/scripts/common.sh"

windows_build="$root/build/windows"
launcher="$windows_build/drovanix-quick-support.exe"
configure_tool="$root/build/host/drovanix-configure"

# ------------------------------------------------------------ shared steps

# The prefix, a folder on its C: drive for the copy and the logs, and the
# user's temporary directory, where the launcher's error log lands.
prepare_wine() {
  make_throwaway_wine_prefix
  demo_dir="$WINEPREFIX/drive_c/demo"
  mkdir -p "$demo_dir"
  temp_dir="$(unix_path_of_variable TEMP)"
  error_log="$temp_dir/rustdesk-drovanix-error.txt"
}

# The Unix path of the directory a Windows environment variable names.
unix_path_of_variable() {
  local path
  path="$(winepath -u "$(wine cmd /c echo "%$1%" | tr -d '\r')")"
  echo "${path%/}"
}

heading() {
  echo
  echo "== $*"
}

# configure_copy COPY OPTION...: writes COPY with the configure tool and
# shows what it carries. Standard input goes to the tool (--token-file -).
configure_copy() {
  local copy="$1"
  shift
  "$configure_tool" --input "$launcher" --output "$copy" "$@"
  "$configure_tool" --show "$copy"
}

# run_copy COPY [VARIABLE=VALUE...]: runs COPY under Wine with the variables
# added to its environment (the stand-ins read theirs from there) and says
# how it ended. A stale error log is removed first, so what is shown
# afterwards belongs to this run.
run_copy() {
  local copy="$1" status=0
  shift
  rm -f "$error_log"
  env "$@" wine "$copy" || status=$?
  echo "The launcher ended with exit status $status."
  show_error_log
}

show_error_log() {
  if [[ -e "$error_log" ]]; then
    echo "The launcher wrote an error log: $(cat "$error_log")"
  else
    echo "No error log was written."
  fi
}

# show_tool_runs NAME LOG: one line per run of a stand-in tool, from the log
# it writes (the raw command line, then each argument, separated by tabs).
show_tool_runs() {
  local tool="$1" log="$2" raw arguments
  if [[ ! -s "$log" ]]; then
    echo "$tool was not run."
    return
  fi
  echo "$tool was run $(wc -l <"$log") time(s), with these arguments:"
  while IFS=$'\t' read -r raw arguments; do
    echo "  ${arguments//$'\t'/ | }"
  done <"$log"
}

# The state the service manager reports for a service ("RUNNING", ...), or
# "not registered". Asks the stand-in sc.exe, like an administrator would.
service_state() {
  local output
  output="$(wine sc.exe query "$1" | tr -d '\r')" || {
    echo "not registered"
    return
  }
  sed -n 's/^ *STATE *: *[0-9]* *//p' <<<"$output"
}

# "sc.exe start" returns once the start is under way; the service reports
# running a moment later.
wait_until_running() {
  local attempt
  for ((attempt = 0; attempt < 40; attempt++)); do
    [[ "$(service_state "$1")" == RUNNING ]] && return 0
    sleep 0.5
  done
  return 1
}

# show_service NAME: the service's state and how it is registered.
show_service() {
  local name="$1" state
  wait_until_running "$name" || true
  state="$(service_state "$name")"
  if [[ "$state" == "not registered" ]]; then
    echo "The service \"$name\" is not registered."
    return
  fi
  echo "The service \"$name\" is $state, registered as:"
  wine sc.exe qc "$name" | tr -d '\r' |
    sed -n 's/^ *\(BINARY_PATH_NAME\|DISPLAY_NAME\|START_TYPE\|SERVICE_START_NAME\) *: /  \1  /p' |
    sed 's/START_TYPE  2$/START_TYPE  2 (automatic)/'
}

# show_files DIRECTORY NAME...: the named files with their sizes.
show_files() {
  local directory="$1" name
  shift
  echo "$(winepath -w "$directory") holds:"
  for name in "$@"; do
    if [[ -e "$directory/$name" ]]; then
      printf '  %-36s %8d bytes\n' "$name" "$(stat -c %s "$directory/$name")"
    else
      printf '  %-36s missing\n' "$name"
    fi
  done
}

show_json() {
  if [[ ! -e "$1" ]]; then
    echo "There is no $(winepath -w "$1")."
    return
  fi
  echo "$(winepath -w "$1"):"
  python3 -m json.tool "$1" | sed 's/^/  /' || cat "$1"
}

# When a file was last written; empty when it does not exist.
written_at() {
  stat -c %y "$1" 2>/dev/null || true
}

# How often the stand-in helper service program at PROGRAM was started: it
# appends its command line to PROGRAM.log at each start.
start_count() {
  if [[ -e "$1.log" ]]; then wc -l <"$1.log"; else echo 0; fi
}

# A made-up token of 40 characters from the URL-safe alphabet.
random_token() {
  head -c 30 /dev/urandom | base64 | tr '+/' '-_'
}

# ------------------------------------------------------------ quick support

demo_quick_support() {
  # The configure tool builds the RustDesk file name from the server
  # settings: the client reads them from the text between the prefix and
  # ".exe" (the stand-in ignores it). The key is made up, in the form hbbs
  # prints its public key.
  local server="rustdesk.example.test" key
  key="$(head -c 32 /dev/urandom | base64)"
  local copy="$demo_dir/drovanix-quick-support-demo.exe"
  local client_log="$demo_dir/client.log"

  heading "Making a quick-support copy for the RustDesk server $server"
  configure_copy "$copy" --server "$server" --key "$key"

  heading "Running it under Wine (user's temporary directory: $(winepath -w "$temp_dir"))"
  run_copy "$copy" DROVANIX_STANDIN_LOG="$(winepath -w "$client_log")"

  heading "What happened"
  if [[ -s "$client_log" ]]; then
    local client_path client_dir client_argc
    IFS=$'\t' read -r client_path client_dir client_argc <"$client_log"
    echo "The stand-in RustDesk client ran once:"
    echo "  as        $client_path"
    echo "  in        $client_dir"
    echo "  with      $client_argc argument(s) on its command line, its own name included"
  else
    echo "The stand-in RustDesk client did not run."
  fi
  local leftovers=("$temp_dir"/drovanix-rustdesk-*)
  if [[ -e "${leftovers[0]}" ]]; then
    echo "A run directory is still there: ${leftovers[*]}"
  else
    echo "The run directory is gone: nothing named drovanix-rustdesk-* is left in the temporary directory."
  fi
}

# ------------------------------------------------------------ managed enrollment

demo_managed() {
  local token copy="$demo_dir/drovanix-enroll-demo.exe" sc_log="$demo_dir/sc.log"
  token="$(random_token)"
  install_standin_tools "$windows_build"

  heading "Making a managed-enrollment copy (a fresh 40-character token)"
  configure_copy "$copy" --mode managed --api https://enroll.drovanix.example/api/v1 --token-file - \
    --id-server id.drovanix.example --public-key "$(head -c 32 /dev/urandom | base64)" \
    --relay-server relay.drovanix.example <<<"$token"

  heading "Running it under Wine as administrator, with the stand-in sc.exe in system32"
  run_copy "$copy" DROVANIX_SC_LOG="$(winepath -w "$sc_log")"

  heading "What happened"
  show_tool_runs sc.exe "$sc_log"
  local program_data nonce_file enrollment
  program_data="$(unix_path_of_variable ProgramData)"
  # The nonce file is named by the token's SHA-256, so that a second run with
  # the same token finds it again.
  nonce_file="$program_data/DrovanixDesk/managed-install-$(printf %s "$token" | sha256sum | cut -d' ' -f1).nonce"
  if [[ -e "$nonce_file" ]]; then
    echo "The nonce file, named by the token's SHA-256, holds: $(cat "$nonce_file")"
    echo "  $(winepath -w "$nonce_file")"
  else
    echo "There is no nonce file $(winepath -w "$nonce_file")."
  fi
  enrollment="$program_data/DrovanixDesk/Enrollment"
  show_files "$enrollment" drovanix-enrollment-service.exe rustdesk.msi enrollment.json
  show_json "$enrollment/enrollment.json"
  show_service DrovanixDeskEnrollment
  echo "The enrollment service program was started $(start_count "$enrollment/drovanix-enrollment-service.exe") time(s)."
}

# ------------------------------------------------------------ credential helper

# run_credentials_copy COPY RUN: runs COPY with the tools' logs named after RUN.
run_credentials_copy() {
  run_copy "$1" DROVANIX_SC_LOG="$(winepath -w "$demo_dir/sc-$2.log")" \
    DROVANIX_ICACLS_LOG="$(winepath -w "$demo_dir/icacls-$2.log")"
}

# The nonce agent.json carries; empty when it cannot be read.
agent_nonce() {
  python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["nonce"])' "$1" 2>/dev/null || true
}

demo_credentials() {
  local copy="$demo_dir/drovanix-helper-demo.exe" program_data directory
  install_standin_tools "$windows_build"
  program_data="$(unix_path_of_variable ProgramData)"
  directory="$program_data/DrovanixDeskCredentials"
  local programs=("$directory/drovanix-credential-service.exe" "$directory/drovanix-update-worker.exe")

  heading "Making a credential-helper copy (a fresh 40-character token)"
  configure_copy "$copy" --mode credentials --api https://api.drovanix.example --token-file - \
    --device-id demo-desk-1 --key-fingerprint "$(head -c 32 /dev/urandom | sha256sum | cut -d' ' -f1)" \
    <<<"$(random_token)"

  heading "First run under Wine as administrator, with the stand-in sc.exe and icacls.exe in system32"
  run_credentials_copy "$copy" first
  heading "What the first run did"
  show_tool_runs sc.exe "$demo_dir/sc-first.log"
  show_tool_runs icacls.exe "$demo_dir/icacls-first.log"
  show_files "$directory" drovanix-credential-service.exe drovanix-update-worker.exe agent.json
  show_json "$directory/agent.json"
  show_service DrovanixDeskCredentials
  show_service DrovanixDeskUpdater
  local first_nonce program
  first_nonce="$(agent_nonce "$directory/agent.json")"
  declare -A first_written
  for program in "${programs[@]}"; do
    echo "$(basename "$program") was started $(start_count "$program") time(s)."
    first_written[$program]="$(written_at "$program")"
  done

  heading "Second run of the same copy, while both services run"
  run_credentials_copy "$copy" second
  heading "What the second run did"
  echo "(The launcher stops the services through the service manager, not with sc.exe, before it"
  echo "replaces their programs; sc.exe registers them again: \"create\" fails, \"config\" updates.)"
  show_tool_runs sc.exe "$demo_dir/sc-second.log"
  show_service DrovanixDeskCredentials
  show_service DrovanixDeskUpdater
  local second_nonce
  second_nonce="$(agent_nonce "$directory/agent.json")"
  if [[ -n "$second_nonce" && "$second_nonce" != "$first_nonce" ]]; then
    echo "agent.json was rewritten with a new nonce: $first_nonce -> $second_nonce"
  else
    echo "agent.json still holds the nonce of the first run: $first_nonce"
  fi
  for program in "${programs[@]}"; do
    if [[ "$(written_at "$program")" != "${first_written[$program]}" ]]; then
      echo "$(basename "$program") was replaced (written again at $(written_at "$program"))."
    else
      echo "$(basename "$program") was not written again."
    fi
    echo "  It has now been started $(start_count "$program") time(s); its log $(basename "$program").log:"
    sed 's/^/    /' "$program.log" 2>/dev/null || true
  done
  echo "A service that runs cannot be started again: a second start means it was stopped first."
}

# ------------------------------------------------------------ main

install_missing_packages
build_both_presets
prepare_wine
case "$mode" in
  quick-support) demo_quick_support ;;
  managed) demo_managed ;;
  credentials) demo_credentials ;;
esac
