#!/usr/bin/env bash
# The launcher's benchmarks, in one command: builds what they need in
# build/bench, runs everything under Wine in a throw-away prefix and prints
# a table. Each time is measured side by side with its yardstick in one run
# of bench-driver (interleaved rounds after warm-up, order flipped every
# round) and given as a ratio of medians.
#
#   scripts/bench.sh [rounds]      (15 rounds by default)
#
# BENCH_WINE_PREFIX_TEMPLATE names the mktemp template of the prefix.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
source "$root/scripts/common.sh"

rounds="${1:-15}"
warm_up=3
memory_runs=3
bench_dir="$root/build/bench"
size_build="$bench_dir/size"
bench_build="$bench_dir/windows"
work="$bench_dir/work"
# The size of the real RustDesk 1.4.9 client.
client_size=24472432
size_limit=262144
toolchain=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=MinSizeRel
           -DDROVANIX_BUILD_TESTS=OFF)
quick_support_name="rustdesk-qs-licensed-host=bench.example.test.exe"

# Appends a configuration trailer to a copy of the launcher: the payload,
# its length as 32-bit little endian, the magic.
configured_copy() {
  local output="$1" magic="$2" payload="$3"
  python3 - "$bench_build/drovanix-quick-support.exe" "$output" "$magic" "$payload" <<'EOF'
import pathlib, struct, sys
source, output, magic, payload = sys.argv[1:]
data = payload.encode()
pathlib.Path(output).write_bytes(pathlib.Path(source).read_bytes() + data
                                 + struct.pack("<I", len(data)) + magic.encode())
EOF
}

# The launcher without payloads: built with one-byte payload files (the
# build refuses empty ones), in a build of its own, so that only the
# launcher's code and resources are counted.
build_size_probe() {
  mkdir -p "$work/tiny"
  printf x >"$work/tiny/client.exe"
  printf x >"$work/tiny/package.msi"
  printf x >"$work/tiny/helper.exe"
  cmake -S "$root" -B "$size_build" "${toolchain[@]}" \
    -DDROVANIX_RUSTDESK_EXE="$work/tiny/client.exe" \
    -DDROVANIX_RUSTDESK_MSI="$work/tiny/package.msi" \
    -DDROVANIX_HELPER_SERVICE_EXE="$work/tiny/helper.exe" >/dev/null
  cmake --build "$size_build" -j2 --target drovanix-quick-support standin-client
}

# The launcher and the baseline with the stand-in client padded with zeros
# to the real client's size (a program runs with data after its image), and
# the stand-in tools and payloads the installing modes use.
build_bench_programs() {
  local client="$work/rustdesk-client-padded.exe"
  mkdir -p "$work"
  cp "$size_build/standins/standin-client.exe" "$client.new"
  truncate -s "$client_size" "$client.new"
  # Only a changed client rebuilds the programs that embed it.
  if cmp -s "$client.new" "$client"; then rm "$client.new"; else mv "$client.new" "$client"; fi
  cmake -S "$root" -B "$bench_build" "${toolchain[@]}" -DDROVANIX_BUILD_BENCH=ON \
    -DDROVANIX_RUSTDESK_EXE="$client" >/dev/null
  cmake --build "$bench_build" -j2 --target drovanix-quick-support baseline-quick-support \
    bench-driver standin-sc standin-icacls standin-helper-service standin-msi
}

make_wine_prefix() {
  WINEPREFIX="$(mktemp -d "${BENCH_WINE_PREFIX_TEMPLATE:-/tmp/drovanix-bench-wine.XXXXXX}")"
  export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  trap remove_wine_prefix EXIT
  wineboot -i >/dev/null 2>&1
  # One service manager for the whole run (see make_throwaway_wine_prefix).
  wineserver -w
}

windows_path() { winepath -w "$1"; }

driver() { wine "$(windows_path "$bench_build/bench/bench-driver.exe")" "$@"; }

error_log() {
  local temp_dir
  temp_dir="$(winepath -u "$(wine cmd /c echo %TEMP% | tr -d '\r')")"
  echo "${temp_dir%/}/rustdesk-drovanix-error.txt"
}

# Runs an installing copy once to install, then once more with the stand-in
# tools logging into `log`: the steady state that the timed runs repeat.
record_tool_runs() {
  local copy="$1" log="$2"
  rm -f "$log" "$(error_log)"
  wine "$copy"
  DROVANIX_SC_LOG="$(windows_path "$log")" DROVANIX_ICACLS_LOG="$(windows_path "$log")" wine "$copy"
  if [[ -e "$(error_log)" ]]; then
    echo "$(basename "$copy") failed: $(cat "$(error_log)")" >&2
    exit 1
  fi
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
megabytes() { awk -v v="$1" 'BEGIN { printf "%.1f MB", v / 1048576 }'; }

install_missing_packages
build_size_probe
build_bench_programs

qs_copy="$work/quick-support.exe"
managed_copy="$work/managed.exe"
credentials_copy="$work/credentials.exe"
configured_copy "$qs_copy" DROVANIX_CONFIG_V1 "$quick_support_name"
configured_copy "$managed_copy" DROVANIX_CONFIG_V2 \
  '{"mode":"managed","filename":"rustdesk-licensed-host=bench.example.test.exe","api":"https://api.example.test/enroll","token":"tok-bench-0123456789abcdefghijklmnopqrstuv","idServer":"id.example.test","publicKey":"public-key="}'
configured_copy "$credentials_copy" DROVANIX_CONFIG_V2 \
  '{"mode":"credentials","api":"https://api.example.test/","token":"tok_0123456789abcdefghijklmnopqrstuv","deviceId":"desk-bench","keyFingerprint":"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"}'

make_wine_prefix
install_standin_tools "$bench_build"

echo "== Quick support: launcher against the baseline ($rounds rounds, $warm_up warm-up)"
read -r _ qs_ms qs_failed qs_ws qs_private < <(
  driver "$rounds" "$warm_up" "$memory_runs" \
    --program launcher "\"$(windows_path "$qs_copy")\"" \
    --program baseline "\"$(windows_path "$bench_build/bench/baseline-quick-support.exe")\" $quick_support_name" |
    tr -d '\r' | tee "$work/quick-support.tsv" | awk -F'\t' '$1 == "launcher" {print $1, $3, $6, $7, $8}')
read -r _ base_ms base_failed base_ws base_private < <(
  awk -F'\t' '$1 == "baseline" {print $1, $3, $6, $7, $8}' "$work/quick-support.tsv")

echo "== Managed mode: launcher against its own sc.exe runs"
record_tool_runs "$managed_copy" "$work/managed-tools.log"
driver "$rounds" "$warm_up" 0 --program managed "\"$(windows_path "$managed_copy")\"" \
  --tools tools "$(windows_path "$work/managed-tools.log")" | tr -d '\r' >"$work/managed.tsv"
read -r managed_ms managed_failed < <(awk -F'\t' '$1 == "managed" {print $3, $6}' "$work/managed.tsv")
read -r managed_tools_ms managed_tools_failed < <(awk -F'\t' '$1 == "tools" {print $3, $6}' "$work/managed.tsv")

echo "== Credentials mode: launcher against its own sc.exe and icacls.exe runs"
record_tool_runs "$credentials_copy" "$work/credentials-tools.log"
driver "$rounds" "$warm_up" 0 --program credentials "\"$(windows_path "$credentials_copy")\"" \
  --tools tools "$(windows_path "$work/credentials-tools.log")" | tr -d '\r' >"$work/credentials.tsv"
read -r credentials_ms credentials_failed < <(awk -F'\t' '$1 == "credentials" {print $3, $6}' "$work/credentials.tsv")
read -r credentials_tools_ms credentials_tools_failed < <(awk -F'\t' '$1 == "tools" {print $3, $6}' "$work/credentials.tsv")

size=$(stat -c %s "$size_build/drovanix-quick-support.exe")
managed_calls=$(wc -l <"$work/managed-tools.log")
credentials_calls=$(wc -l <"$work/credentials-tools.log")

echo
printf '%-46s %14s %14s %8s\n' "Figure (Wine, medians of $rounds interleaved runs)" "launcher" "yardstick" "ratio"
printf '%-46s %11s ms %11s ms %8s\n' "quick support, 24 MB client vs baseline" \
  "$qs_ms" "$base_ms" "$(ratio "$qs_ms" "$base_ms")"
printf '%-46s %11s ms %11s ms %8s\n' "managed run vs its $managed_calls sc.exe runs" \
  "$managed_ms" "$managed_tools_ms" "$(ratio "$managed_ms" "$managed_tools_ms")"
printf '%-46s %11s ms %11s ms %8s\n' "credentials run vs its $credentials_calls tool runs" \
  "$credentials_ms" "$credentials_tools_ms" "$(ratio "$credentials_ms" "$credentials_tools_ms")"
printf '%-46s %14s %14s %8s\n' "quick support peak working set" \
  "$(megabytes "$qs_ws")" "$(megabytes "$base_ws")" "$(ratio "$qs_ws" "$base_ws")"
printf '%-46s %14s %14s %8s\n' "quick support peak private bytes" \
  "$(megabytes "$qs_private")" "$(megabytes "$base_private")" "$(ratio "$qs_private" "$base_private")"
printf '%-46s %14s\n' "quick support private bytes beyond the baseline" \
  "$(megabytes "$((qs_private - base_private))")"
printf '%-46s %14s %14s %8s\n' "launcher size without payloads (bytes)" \
  "$size" "$size_limit" "$(ratio "$size" "$size_limit")"
failures=$((qs_failed + base_failed + managed_failed + managed_tools_failed + credentials_failed + credentials_tools_failed))
echo "Runs that failed or ended with an unexpected non-zero status: $failures"
cat <<EOF

How each figure is measured:
- Times: bench-driver (bench/) starts each program with CreateProcessW and
  waits for it, timed with QueryPerformanceCounter; $warm_up warm-up rounds, then
  $rounds rounds in which every contender runs once, in an order that flips
  every round. The baseline (bench/baseline_quick_support.cpp) embeds the same
  padded client as an RCDATA resource, writes it into a new temporary
  directory, starts it with its streams on NUL, waits and removes the directory.
- Tool runs: the stand-in sc.exe and icacls.exe log each command line during
  one steady-state run of the installing copy (after a first installing
  run); bench-driver replays those command lines from the system directory
  and adds up their times. Before an "sc.exe start" it stops the service
  untimed, as the launcher's own run has done by then.
- Memory: $memory_runs further runs of each quick-support program with its counters
  read (GetProcessMemoryInfo) every millisecond while it runs; Wine fills
  them from /proc of the program's Unix process and returns zeros once it
  has ended. Private bytes are Wine's PrivateUsage (RssAnon + VmSwap).
  Wine reads the sections of an image whose file offsets are not
  page-aligned (MinGW aligns them to 512 bytes) into private memory, so the
  24 MB client resource counts as private in both programs; what the
  launcher uses beyond the baseline is what would be a copy of it.
- Size: the launcher built with one-byte payload files (build/bench/size).
EOF
