# Shared by test.sh, demo.sh and fuzz.sh: the packages the project needs, the
# builds of the presets, the fuzz runs and a throw-away Wine prefix. Source
# it; do not run it.

project_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# clang 14 is Debian 12's; its libFuzzer runtime comes with libclang-rt-14-dev.
# osslsigncode and openssl sign a launcher for the signed-launcher test;
# libcrypto (libssl-dev) signs configurations in the configure tool and
# checks them in the unit tests. The launcher links the runtime of
# MinGW-w64's win32 thread model (launcher/). unicode-data is the character
# database that the unit tests check the generated case tables against.
required_packages=(cmake g++ make libgtest-dev googletest g++-mingw-w64-x86-64-posix
  g++-mingw-w64-x86-64-win32 wine wine64 python3 clang libclang-rt-14-dev osslsigncode openssl
  libssl-dev unicode-data)

# Installs the required packages that are missing; the package lists are
# refreshed only when something has to be installed.
install_missing_packages() {
  local missing=() package
  for package in "${required_packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  if ((${#missing[@]} > 0)); then
    echo "Installing missing packages: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y "${missing[@]}"
  fi
}

# Configures and builds the host preset (portable core, unit tests,
# configure tool) and the windows preset (launcher, stand-ins, Windows tests).
build_both_presets() {
  local preset
  for preset in host windows; do
    cmake --preset "$preset"
    cmake --build --preset "$preset"
  done
}

# Configures and builds the fuzz preset: the fuzz targets and what they
# exercise, instrumented, in build/fuzz/fuzzers.
build_fuzz_targets() {
  cmake --preset fuzz
  cmake --build --preset fuzz
}

# The names of the fuzz targets: one seed corpus directory each.
fuzz_target_names() {
  local seeds
  for seeds in "$project_root"/fuzz/corpus/*/; do
    basename "$seeds"
  done
}

# Runs fuzz target $1 for $2 seconds, starting from its seeds and what
# earlier runs found (build/fuzz/corpus), and prints one line with
# libFuzzer's final figures. A finding (crash, sanitizer report, broken
# property, timeout) returns 1; its input is kept in build/fuzz/findings and
# the run's log in build/fuzz/logs.
run_fuzz_target() {
  local target="$1" seconds="$2"
  local build="$project_root/build/fuzz"
  local log="$build/logs/$target.log" findings="$build/findings"
  mkdir -p "$build/corpus/$target" "$build/logs" "$findings"
  if ! "$build/fuzzers/$target" -max_total_time="$seconds" -timeout=10 \
      -artifact_prefix="$findings/$target-" \
      "$build/corpus/$target" "$project_root/fuzz/corpus/$target" </dev/null >"$log" 2>&1; then
    echo "$target: FINDING, input in $findings, log $log"
    tail -n 40 "$log"
    return 1
  fi
  # The last status line: "#<runs> DONE cov: <n> ft: <n> corp: ... exec/s: <n> rss: ..."
  local done_line
  done_line="$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1)"
  local runs cov ft speed
  runs="$(sed -E 's/^#([0-9]+).*/\1/' <<<"$done_line")"
  cov="$(sed -E 's/.* cov: ([0-9]+).*/\1/' <<<"$done_line")"
  ft="$(sed -E 's/.* ft: ([0-9]+).*/\1/' <<<"$done_line")"
  speed="$(sed -E 's/.* exec\/s: ([0-9]+).*/\1/' <<<"$done_line")"
  printf '%-26s %9s runs %7s exec/s  cov: %5s  ft: %6s\n' "$target" "$runs" "$speed" "$cov" "$ft"
}

# Creates an empty Wine prefix in a new temporary directory, exports
# WINEPREFIX and the quiet settings for it, and removes it again (with its
# wineserver) when the calling shell exits.
make_throwaway_wine_prefix() {
  WINEPREFIX="$(mktemp -d /tmp/drovanix-wine.XXXXXX)"
  export WINEPREFIX
  export WINEDEBUG=-all
  # Keeps wineboot from asking for Mono and Gecko.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  trap remove_wine_prefix EXIT
  wineboot -i >/dev/null 2>&1
  # Creating the prefix and initialising it leave two service managers
  # running side by side, each with its own view of the services; a service
  # created through one is then unknown to the other. Letting the setup
  # processes end first means the next program starts a single one.
  wineserver -w
}

remove_wine_prefix() {
  if [[ -n "${WINEPREFIX:-}" && -d "$WINEPREFIX" ]]; then
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
  fi
}

# Puts the stand-in sc.exe and icacls.exe (from the windows build in $1) in
# the prefix's system32, where the launcher runs the Windows tools from.
# Wine's own sc.exe lacks "config". Wine prefers its builtin programs to a
# file in system32 unless told otherwise: the "native" DLL override for
# "sc.exe" and "icacls.exe" (the name with its extension) makes the copies run.
install_standin_tools() {
  local build_dir="$1" tool
  local system32="$WINEPREFIX/drive_c/windows/system32"
  for tool in sc.exe icacls.exe; do
    cp "$build_dir/standins/$tool" "$system32/$tool"
    wine reg add 'HKCU\Software\Wine\DllOverrides' /v "$tool" /t REG_SZ /d native /f >/dev/null
  done
}
