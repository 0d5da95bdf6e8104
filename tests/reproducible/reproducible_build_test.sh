#!/usr/bin/env bash
# Builds the launcher twice from the same sources and payloads, in two fresh
# build directories at different paths and at different times, and requires
# byte-identical executables: nothing in the image may depend on when or
# where it was built. Only the launcher and what it embeds are built.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d /tmp/drovanix-reproducible.XXXXXX)"
trap 'rm -rf "$work"' EXIT

build_launcher() {
  local build_dir="$1"
  cmake --preset windows -S "$root" -B "$build_dir" -DDROVANIX_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build_dir" --target drovanix-quick-support -j 2 >/dev/null
}

build_launcher "$work/first"
build_launcher "$work/second-build-elsewhere"

first="$work/first/drovanix-quick-support.exe"
second="$work/second-build-elsewhere/drovanix-quick-support.exe"
if ! cmp "$first" "$second"; then
  echo "the two launcher builds differ; first differing bytes (offset, octal values):" >&2
  cmp -l "$first" "$second" | head -n 20 >&2 || true
  exit 1
fi
echo "reproducible: both builds give $(sha256sum <"$first" | cut -d' ' -f1)"
