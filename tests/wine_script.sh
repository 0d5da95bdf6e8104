# What the test scripts that run the built programs under Wine share:
# checks of the machine and the prefix, a scratch directory, and the
# counting of failures. Sourced, after `set -euo pipefail`.

# Stops the script unless every command named is installed.
require_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "FAIL: $tool is not installed" >&2
      exit 1
    fi
  done
}

# Never the user's own prefix: the scripts run programs that write files.
require_throwaway_prefix() {
  if [[ -z "${WINEPREFIX:-}" ]]; then
    echo "FAIL: WINEPREFIX is not set; run this test in a throw-away Wine prefix" >&2
    exit 1
  fi
  export WINEDEBUG=${WINEDEBUG:--all}
}

# A scratch directory "$work", removed on exit. Under /tmp, so that no path
# holds a space: Wine passes quotes inside cmd's command on as \".
make_work_directory() {
  work=$(mktemp -d "/tmp/$1.XXXXXX")
  trap 'rm -rf "$work"' EXIT
}

failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Reports a step as passed when it added no failure since `$1`.
passed_since() {
  local before=$1
  shift
  if ((failures == before)); then echo "ok: $*"; fi
}

windows_path() {
  winepath -w "$1"
}
