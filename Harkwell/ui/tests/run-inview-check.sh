#!/bin/bash
# SPDX-License-Identifier: MIT
# Plays a round in the real window, by keys sent with xdotool under a private X server, D-Bus
# session, accessibility bus and sound server, and checks with inview_client.py that whatever
# has focus lies inside the window at each moment, at 470 × 525, 815 × 665 and 1400 × 900, in
# Chinese and English.
# Usage: Harkwell/ui/tests/run-inview-check.sh [build directory]
#        (needs xvfb, xdotool, python3-pyatspi)
# Run by hand: it plays real sound rounds and takes a few minutes.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
top="$(cd "$here/../../.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"

# 77: skipped (ctest's SKIP_RETURN_CODE) where the tools are missing.
for tool in Xvfb xdotool dbus-run-session /usr/libexec/at-spi-bus-launcher pulseaudio; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
/usr/bin/python3 -c "import pyatspi" 2>/dev/null || { echo "skipped: python3-pyatspi is missing"; exit 77; }

if [ -z "${HARKWELL_INVIEW_INNER:-}" ]; then
  export HARKWELL_INVIEW_INNER=1
  exec dbus-run-session -- "$0" "$build"
fi

work="$(mktemp -d /tmp/harkwell-inview.XXXXXX)"
pids=()
app=""
finish() {
  local pid
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  pulse_server_stop || true
  rm -rf "$work"
}
trap finish EXIT

display=":$((90 + RANDOM % 500))"
Xvfb "$display" -screen 0 1600x1200x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY="$display"
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/bus.log" 2>&1 &
pids+=($!)
sleep 1

# shellcheck source=../../../scripts/pulse-server.sh
source "$top/scripts/pulse-server.sh"
pulse_server_start

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config"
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
