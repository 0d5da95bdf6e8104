#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for SECONDS each (600 by
# default), one after the other, printing per target the executions per
# second and libFuzzer's final coverage figures (cov: edges, ft: features).
# Exits non-zero when any target found something.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail

seconds="${1:-600}"
source "$(dirname "$0")/common.sh"
cd "$project_root"

install_missing_packages
build_fuzz_targets

status=0
while read -r target; do
  run_fuzz_target "$target" "$seconds" || status=1
done < <(fuzz_target_names)
exit "$status"
