#!/usr/bin/env bash
# The project's tests: builds both presets and runs the host unit tests, the
# same unit tests under AddressSanitizer and UndefinedBehaviorSanitizer, a
# short run of every fuzz target, the reproducible-build check, then the
# Windows tests under Wine in a throw-away prefix. Closes with one line
# "N passed, N failed" over all of them (each ctest test, fuzz target and
# the reproducible-build check counts once). Exits non-zero on any failure.
# Meant for a fresh Debian 12 machine as root: installs what is missing first.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
source "$root/scripts/common.sh"

# Long enough to get past the seeds into mutated input; scripts/fuzz.sh is
# for longer runs.
fuzz_seconds=20

passed=0
failed=0
status=0

# Counts one check that is not a ctest test: its command's exit status.
run_counted_step() {
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    status=1
  fi
}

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

cmake --preset host-sanitize
cmake --build --preset host-sanitize
run_ctest_preset host-sanitize

build_fuzz_targets
echo "Fuzzing each target for ${fuzz_seconds} s"
while read -r target; do
  run_counted_step run_fuzz_target "$target" "$fuzz_seconds"
done < <(fuzz_target_names)

echo "Building the launcher twice to compare the images"
run_counted_step bash "$root/tests/reproducible/reproducible_build_test.sh"

make_throwaway_wine_prefix
install_standin_tools "$root/build/windows"
run_ctest_preset windows

echo "$passed passed, $failed failed"
exit "$status"
