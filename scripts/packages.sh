#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian packages Harkwell needs, one list a purpose in scripts/packages/ (build, run, test,
# package, and one per private sound server for the tests), and how they are installed without
# disturbing the machine. Sourced by scripts/run, scripts/setup and packaging/desktop-check.sh.
#
#   packages_of PURPOSE...            the names in scripts/packages/PURPOSE.txt
#   packages_missing NAME...          the ones dpkg does not have installed
#   packages_plan NAME...             apt's simulated plan for installing them
#   packages_removals NAME...         what apt would remove to install them (nothing: empty)
#   packages_install NAME...          installs the missing ones, unless that removes anything
#   packages_test_sound_servers       the private sound servers the tests will use here
#   packages_compiler_launcher        CMake's compiler launcher option when ccache is installed
#
# Everything here is a question to dpkg or a simulation by apt, except packages_install.
# HARKWELL_DPKG_ADMINDIR names another dpkg database to ask instead of the system's (the desktop
# check does this with the package set of a standard desktop).

HARKWELL_PACKAGE_LISTS="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/packages"

packages_of() {
  local purpose
  for purpose in "$@"; do
    sed 's/#.*//' "$HARKWELL_PACKAGE_LISTS/$purpose.txt" | tr -s ' \t' '\n' | sed '/^$/d'
  done
}

packages_installed() {
  dpkg-query ${HARKWELL_DPKG_ADMINDIR:+--admindir="$HARKWELL_DPKG_ADMINDIR"} -W -f='${Status}' "$1" 2>/dev/null |
    grep -q "install ok installed"
}

packages_missing() {
  local package
  for package in "$@"; do
    packages_installed "$package" || echo "$package"
  done
}

# apt's own resolution, simulated (no root needed, nothing changes): its "Inst" and "Remv"
# lines. Fails when apt finds no solution at all, printing its reasons on stderr.
packages_plan() {
  local -a apt=(apt-get -s -o Debug::NoLocking=1)
  [ -n "${HARKWELL_DPKG_ADMINDIR:-}" ] && apt+=(-o "Dir::State::status=$HARKWELL_DPKG_ADMINDIR/status")
  local plan
  plan=$("${apt[@]}" install --no-install-recommends "$@" 2>&1) || {
    echo "$plan" >&2
    return 1
  }
  grep -E '^(Inst|Remv) ' <<<"$plan" || true
}

packages_removals() {
  local plan
  plan=$(packages_plan "$@") || return 1
  sed -n 's/^Remv \([^ ]*\).*/\1/p' <<<"$plan"
}

# The desktop's sound stack is never replaced: apt is asked first, and if installing the
# packages would remove any package (pulseaudio conflicts with GNOME's pipewire-audio, for one),
# nothing is installed and the script stops with apt's plan.
packages_install() {
  local -a missing
  mapfile -t missing < <(packages_missing "$@")
  ((${#missing[@]})) || return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq >&2
  local removals
  removals=$(packages_removals "${missing[@]}") || {
    echo "apt found no way to install: ${missing[*]}" >&2
    return 1
  }
  if [ -n "$removals" ]; then
    echo "Installing ${missing[*]} would remove: $(tr '\n' ' ' <<<"$removals")" >&2
    echo "Nothing was installed. Install the packages by hand if that is what you want." >&2
    return 1
  fi
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# Prints the private sound servers the tests run here, pulseaudio and/or pipewire, one a line.
# A machine that has a sound server keeps it alone: installing the other one would not remove
# it, but its user service would take the same socket (PulseAudio's, which PipeWire's pulse
# service also serves) at the next login. A machine with neither (CI, a container, a server)
# gets each one that installs without removing anything. HARKWELL_TEST_SOUND_SERVERS (say
# "pulseaudio pipewire", as CI sets it) names them instead; they are then installed if missing.
packages_test_sound_servers() {
  if [ -n "${HARKWELL_TEST_SOUND_SERVERS:-}" ]; then
    tr -s ' ' '\n' <<<"$HARKWELL_TEST_SOUND_SERVERS" | sed '/^$/d'
    return 0
  fi
  local server found=false
  # Each server by the package that serves the pulse protocol the program speaks.
  for server in pulseaudio:pulseaudio pipewire:pipewire-pulse; do
    if packages_installed "${server#*:}"; then
      echo "${server%%:*}"
      found=true
    fi
  done
  $found && return 0
  for server in pulseaudio pipewire; do
    local removals
    if removals=$(packages_removals $(packages_of "sound-$server") 2>/dev/null) && [ -z "$removals" ]; then
      echo "$server"
    fi
  done
}

# A compiler cache, when the machine has one (this installs none): a fresh clone then reuses
# what other builds on the machine compiled. A launcher the caller set in the environment wins.
packages_compiler_launcher() {
  if [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ] && command -v ccache >/dev/null; then
    echo "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
  fi
}
