#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What scripts/run and scripts/test would install on a standard Debian 12 desktop, and that it
# removes nothing there. For each package set in packaging/desktops/ (GNOME, which plays sound
# through PipeWire; Xfce, through PulseAudio) it writes a dpkg database in which exactly that set
# is installed, asks scripts/packages.sh what each script would install on it, and lets apt
# simulate that. Needs apt's package lists (apt-get update) and nothing else: no root, no
# network, and it changes nothing.
#
#   desktop-check.sh WORK [DESKTOP...]     DESKTOP: gnome, xfce (default: both)
#
# The databases are kept in WORK and made again only when the set or apt's lists change.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/packages.sh
source "$here/../scripts/packages.sh"
work=$(realpath -m "$1")
shift
desktops=("$@")
((${#desktops[@]})) || desktops=(gnome xfce)

if ! compgen -G "/var/lib/apt/lists/*_Packages*" >/dev/null; then
  echo "SKIP: apt has no package lists here (apt-get update makes them)"
  exit 77
fi
# The simulations see only the set's database; the machine's own sound servers or a forced
# choice for CI must not leak in.
unset HARKWELL_TEST_SOUND_SERVERS

# desktop | the private server its tests use | what installing the other server would remove
# ("-": nothing). The last column shows that the check sees a removal when there is one.
expectations=(
  "gnome|pipewire|pipewire-audio"
  "xfce|pulseaudio|-"
)

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A dpkg database where the set's packages are installed at the versions apt would install now.
make_database() {
  local set=$1 dir=$2
  if [ "$dir/status" -nt "$set" ] && [ "$dir/status" -nt /var/lib/apt/lists ]; then
    return 0
  fi
  mkdir -p "$dir"
  local -a names candidates
  mapfile -t names < <(sed 's/#.*//; /^$/d' "$set")
  mapfile -t candidates < <(apt-cache policy "${names[@]}" |
    awk '/^[^ ]/ { name = $1; sub(/:$/, "", name) } /^  Candidate:/ { print name "=" $2 }')
  ((${#candidates[@]} == ${#names[@]})) ||
    { echo "apt knows ${#candidates[@]} of the ${#names[@]} packages in $set" >&2; return 1; }
  # The fields dpkg and apt read from a status file; the archive's own (file name, checksums)
  # are left out, and every package is marked installed.
  apt-cache show "${candidates[@]}" | awk '
    BEGIN {
      split("Package Version Architecture Multi-Arch Essential Priority Section Source Provides " \
            "Depends Pre-Depends Recommends Suggests Conflicts Breaks Replaces Maintainer " \
            "Installed-Size", names, " ")
      for (i in names) keep[names[i]]
    }
    /^$/ { print; next }
    /^[ \t]/ { next }
    {
      field = $0; sub(/:.*/, "", field)
      if (!(field in keep)) next
      print
      if (field == "Package") print "Status: install ok installed\nDescription: -"
    }' >"$dir/status.new"
  mv "$dir/status.new" "$dir/status"
}

# Simulates installing what is missing of PACKAGES on the desktop; prints the plan.
check_plan() {
  local desktop=$1 who=$2
  shift 2
  local -a missing
  mapfile -t missing < <(packages_missing "$@")
  local plan removals
  if ! plan=$(packages_plan "${missing[@]}"); then
    fail "$desktop: apt finds no way to install what $who needs"
    return
  fi
  removals=$(sed -n 's/^Remv \([^ ]*\).*/\1/p' <<<"$plan")
  echo "$desktop: $who asks for ${#missing[@]} packages: ${missing[*]}"
  echo "$desktop: $who installs $(grep -c '^Inst ' <<<"$plan" || true) packages with what they need"
  if [ -n "$removals" ]; then
    fail "$desktop: $who would remove $(tr '\n' ' ' <<<"$removals")"
  else
    echo "$desktop: $who removes nothing"
  fi
}

for desktop in "${desktops[@]}"; do
  set_file=$here/desktops/$desktop.txt
  [ -f "$set_file" ] || { fail "no package set $set_file"; continue; }
  expected=""
  for line in "${expectations[@]}"; do
    [ "${line%%|*}" = "$desktop" ] && expected=$line
  done
  [ -n "$expected" ] || { fail "$desktop: no expectation written down for this set"; continue; }
  IFS='|' read -r _ expected_server other_removes <<<"$expected"

  make_database "$set_file" "$work/$desktop" || { fail "$desktop: could not write its database"; continue; }
  export HARKWELL_DPKG_ADMINDIR=$work/$desktop
  echo "== $desktop ($(grep -c '^Package:' "$HARKWELL_DPKG_ADMINDIR/status") packages installed)"

  mapfile -t servers < <(packages_test_sound_servers)
  echo "$desktop: the tests' private sound server: ${servers[*]:-none}"
  [ "${servers[*]:-}" = "$expected_server" ] ||
    fail "$desktop: the tests would use '${servers[*]:-}', not the desktop's own $expected_server"

  check_plan "$desktop" scripts/run $(packages_of build run)
  check_plan "$desktop" scripts/test $(packages_of build run test package) \
    $(for server in "${servers[@]}"; do packages_of "sound-$server"; done)

  # The other server, which the scripts leave alone here.
  other=pulseaudio
  [ "$expected_server" = pulseaudio ] && other=pipewire
  if removals=$(packages_removals $(packages_missing $(packages_of "sound-$other"))); then
    echo "$desktop: installing $other would remove: $(tr '\n' ' ' <<<"${removals:--}")"
    if [ "$other_removes" = - ]; then
      [ -z "$removals" ] || fail "$desktop: installing $other unexpectedly removes $removals"
    else
      grep -qx "$other_removes" <<<"$removals" ||
        fail "$desktop: the check does not see that installing $other removes $other_removes"
    fi
  else
    fail "$desktop: apt finds no way to simulate installing $other"
  fi
  unset HARKWELL_DPKG_ADMINDIR
done

((failures == 0)) && echo "PASS: no package set loses a package"
exit $((failures > 0))
