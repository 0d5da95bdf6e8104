#!/usr/bin/env bash
# The project's tests: builds both presets, runs the host unit tests, then
# the Windows tests under Wine in a throw-away prefix, and closes with one
# line "N passed, N failed" over both ctest runs. Exits non-zero on any
# failure. Meant for a fresh Debian 12 machine as root: installs what is
# missing first.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
source "$root/scripts/common.sh"

passed=0
failed=0
status=0

# Runs one ctest preset and adds its counts to the totals.
run_ctest_preset() {
  local preset="$1" log summary
  log="$(mktemp)"
  ctest --preset "$preset" 2>&1 | tee "$log" || status=1
  summary="$(grep -Eo '[0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)"
  rm -f "$log"
  if [[ -z "$summary" ]]; then
    echo "ctest --preset $preset gave no summary" >&2
    failed=$((failed + 1))
    status=1
    return
  fi
  local failed_here total
  read -r failed_here _ _ _ _ total <<<"$summary"
  passed=$((passed + total - failed_here))
  failed=$((failed + failed_here))
}

install_missing_packages
build_both_presets

run_ctest_preset host

make_throwaway_wine_prefix
install_standin_tools "$root/build/windows"
run_ctest_preset windows

echo "$passed passed, $failed failed"
exit "$status"
