#!/bin/bash
# SPDX-License-Identifier: MIT
# Runs the program under a private X server, D-Bus session, accessibility bus and sound server,
# with Qt's AT-SPI bridge on, and checks it with atspi_caching_client.py.
# Usage: Harkwell/ui/tests/run-atspi-check.sh [build directory]   (needs xvfb, python3-pyatspi)
# Run by hand: the program must expose its window on the accessibility bus for it to pass.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
top="$(cd "$here/../../.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
# shellcheck source=Harkwell/ui/tests/window-session.sh
source "$here/window-session.sh"

# shellcheck disable=SC2119 # it needs no tools beyond the set-up's own
window_session_require
window_session_enter HARKWELL_ATSPI_INNER "$0" "$build"

work="$(mktemp -d /tmp/harkwell-atspi.XXXXXX)"
finish() {
  window_session_stop
  rm -rf "$work"
}
trap finish EXIT
window_session_start "$work" 1280x1024x24

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config"
"$build/Harkwell/app/harkwell" >"$work/app.log" 2>&1 &
window_session_pids+=($!)

status=0
/usr/bin/python3 "$here/atspi_caching_client.py" || status=$?
if [ "$status" -ne 0 ]; then
  echo "--- program output"; cat "$work/app.log"
fi
exit "$status"
