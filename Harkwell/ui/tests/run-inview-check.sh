#!/bin/bash
# SPDX-License-Identifier: MIT
# Plays a round in the real window, by keys sent with xdotool under a private X server, D-Bus
# session, accessibility bus and sound server, and checks with inview_client.py that whatever
# has focus lies inside the window at each moment, at 470 × 525, 815 × 665 and 1400 × 900, in
# Chinese and English; then does the same on the progress screen over a week of made-up practice.
# Usage: Harkwell/ui/tests/run-inview-check.sh [build directory]
#        (needs xvfb, xdotool, python3-pyatspi)
# Run by hand: it plays real sound rounds and takes a few minutes.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
top="$(cd "$here/../../.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
# shellcheck source=Harkwell/ui/tests/window-session.sh
source "$here/window-session.sh"

window_session_require xdotool
window_session_enter HARKWELL_INVIEW_INNER "$0" "$build"

work="$(mktemp -d /tmp/harkwell-inview.XXXXXX)"
app=""
finish() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  window_session_stop
  rm -rf "$work"
}
trap finish EXIT
window_session_start "$work" 1600x1200x24

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config"
# A week of made-up practice, for the progress screen.
export XDG_DATA_HOME="$work/data"
"$build/tools/history/make_history" "$XDG_DATA_HOME/harkwell/history.sqlite" --answers 1000 --days 7 >/dev/null
status=0
for language in zh en; do
  mkdir -p "$work/config/Harkwell"
  printf '[General]\ntrainingLanguage=%s\n' "$language" >"$work/config/Harkwell/Harkwell.conf"
  "$build/Harkwell/app/harkwell" >"$work/app-$language.log" 2>&1 &
  app=$!
  if ! /usr/bin/python3 "$here/inview_client.py" "$language"; then
    status=1
    echo "--- program output ($language)"; cat "$work/app-$language.log"
  fi
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  app=""
done
exit "$status"
