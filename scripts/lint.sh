#!/usr/bin/env bash
# Runs clang-tidy with the checked-in .clang-tidy over the portable core, the
# configure tool and the host unit tests, using the compile commands of the
# host preset (configured here, not built). Exits non-zero on any finding.
#   scripts/lint.sh [BUILD_DIR]   # default build/host
set -euo pipefail

source "$(dirname "$0")/common.sh"
cd "$project_root"
build_dir="${1:-$project_root/build/host}"

required_packages+=(clang-tidy)
install_missing_packages

if [[ "$build_dir" == "$project_root/build/host" ]]; then
  cmake --preset host >/dev/null
else
  cmake -S "$project_root" -B "$build_dir" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
fi

# Only the project's own translation units; the file list of run-clang-tidy
# is a regular expression over the paths in compile_commands.json.
run-clang-tidy -quiet -j 2 -p "$build_dir" \
  "^$project_root/(core|configure|tests/unit)/.*\\.cpp\$"
