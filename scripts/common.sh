# Shared by test.sh and demo.sh: the packages the project needs, the builds
# of both presets, and a throw-away Wine prefix. Source it; do not run it.

required_packages=(cmake g++ make libgtest-dev googletest g++-mingw-w64-x86-64-posix wine wine64 python3)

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
