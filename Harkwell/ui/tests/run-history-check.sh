#!/bin/bash
# SPDX-License-Identifier: MIT
# The practice history through the real window, in a fresh home: turned on in Settings by keys,
# three rounds played by keys and read on the progress screen, the same after a restart, then
# exported as CSV through the file dialog and deleted. history_client.py drives the window
# (xdotool) and reads it (AT-SPI), the history file (sqlite3) and the export (csv), under a
# private X server, D-Bus session, accessibility bus and sound server.
# Usage: Harkwell/ui/tests/run-history-check.sh [build directory] [zh|en]
#        (needs xvfb, xdotool, python3-pyatspi)
# Run by hand: it plays real sound rounds and takes a few minutes.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
top="$(cd "$here/../../.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
language="${2:-en}"
# shellcheck source=Harkwell/ui/tests/window-session.sh
source "$here/window-session.sh"

window_session_require xdotool
window_session_enter HARKWELL_HISTORY_INNER "$0" "$build" "$language"

work="$(mktemp -d /tmp/harkwell-history.XXXXXX)"
app=""
finish() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  window_session_stop
  rm -rf "$work"
}
trap finish EXIT
window_session_start "$work" 1280x1024x24

# Nothing of the user's: a home, settings and data of the check's own.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_CACHE_HOME="$work/cache" XDG_STATE_HOME="$work/state"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb
unset QT_QPA_PLATFORMTHEME
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Harkwell" "$XDG_DATA_HOME"
printf '[General]\ntrainingLanguage=%s\n' "$language" >"$XDG_CONFIG_HOME/Harkwell/Harkwell.conf"

status=0
for phase in play reopened; do
  "$build/Harkwell/app/harkwell" >"$work/app-$phase.log" 2>&1 &
  app=$!
  echo "--- $phase ($language)"
  if ! /usr/bin/python3 "$here/history_client.py" "$language" "$phase"; then
    status=1
    echo "--- program output ($phase)"; cat "$work/app-$phase.log"
  fi
  # The client quit it with Ctrl+Q, so the restart reads what the first run wrote.
  for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  if [ "$status" -eq 0 ] && kill -0 "$app" 2>/dev/null; then
    echo "FAIL  Ctrl+Q did not end the program"; status=1
    kill "$app" 2>/dev/null || true
  fi
  wait "$app" 2>/dev/null || true
  app=""
  [ "$status" -eq 0 ] || break
done
if [ "$status" -eq 0 ]; then
  echo "PASS: the practice history kept, shown, kept over a restart, exported and deleted ($language)"
else
  echo "FAIL: see the lines marked FAIL above ($language)"
fi
exit "$status"
