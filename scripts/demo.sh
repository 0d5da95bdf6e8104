#!/usr/bin/env bash
# Builds everything, makes a quick-support copy of the launcher with the
# configure tool, runs it under Wine in a throw-away prefix (with the
# stand-in RustDesk client built in) and tells in plain words what happened.
# Meant for a fresh Debian 12 machine as root: installs what is missing first.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
source "$root/scripts/common.sh"

launcher="$root/build/windows/drovanix-quick-support.exe"
configure_tool="$root/build/host/drovanix-configure"
# The RustDesk client reads its settings from the text between the prefix
# and ".exe"; the stand-in ignores it.
rustdesk_name="rustdesk-qs-licensed-host=rustdesk.example.test,key=demo.exe"

install_missing_packages
build_both_presets

make_throwaway_wine_prefix
demo_dir="$WINEPREFIX/drive_c/demo"
mkdir -p "$demo_dir"
copy="$demo_dir/drovanix-quick-support-demo.exe"
client_log="$demo_dir/client.log"

echo
echo "== Making a quick-support copy for \"$rustdesk_name\""
"$configure_tool" --input "$launcher" --output "$copy" --filename "$rustdesk_name"
"$configure_tool" --show "$copy"

temp_dir="$(winepath -u "$(wine cmd /c echo %TEMP% | tr -d '\r')")"
temp_dir="${temp_dir%/}"
echo
echo "== Running it under Wine (user's temporary directory: $(winepath -w "$temp_dir"))"
launcher_status=0
DROVANIX_STANDIN_LOG="$(winepath -w "$client_log")" wine "$copy" || launcher_status=$?

echo
echo "== What happened"
echo "The launcher ended with exit status $launcher_status."
if [[ -s "$client_log" ]]; then
  IFS=$'\t' read -r client_path client_dir client_argc <"$client_log"
  echo "The stand-in RustDesk client ran once:"
  echo "  as        $client_path"
  echo "  in        $client_dir"
  echo "  with      $client_argc argument(s) on its command line, its own name included"
else
  echo "The stand-in RustDesk client did not run."
fi
leftovers=("$temp_dir"/drovanix-rustdesk-*)
if [[ -e "${leftovers[0]}" ]]; then
  echo "A run directory is still there: ${leftovers[*]}"
else
  echo "The run directory is gone: nothing named drovanix-rustdesk-* is left in the temporary directory."
fi
error_log="$temp_dir/rustdesk-drovanix-error.txt"
if [[ -e "$error_log" ]]; then
  echo "The launcher wrote an error log: $(cat "$error_log")"
else
  echo "No error log was written."
fi
