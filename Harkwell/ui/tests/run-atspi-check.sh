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

# 77: skipped (ctest's SKIP_RETURN_CODE) where the tools are missing.
for tool in Xvfb dbus-run-session /usr/libexec/at-spi-bus-launcher pulseaudio; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
/usr/bin/python3 -c "import pyatspi" 2>/dev/null || { echo "skipped: python3-pyatspi is missing"; exit 77; }

if [ -z "${HARKWELL_ATSPI_INNER:-}" ]; then
  export HARKWELL_ATSPI_INNER=1
  exec dbus-run-session -- "$0" "$build"
fi

work="$(mktemp -d /tmp/harkwell-atspi.XXXXXX)"
pids=()
finish() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  pulse_server_stop || true
  rm -rf "$work"
}
trap finish EXIT

display=":$((90 + RANDOM % 500))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY="$display"
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/bus.log" 2>&1 &
pids+=($!)
sleep 1

# shellcheck source=../../../scripts/pulse-server.sh
source "$top/scripts/pulse-server.sh"
pulse_server_start

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config"
"$build/Harkwell/app/harkwell" >"$work/app.log" 2>&1 &
pids+=($!)

status=0
/usr/bin/python3 "$here/atspi_caching_client.py" || status=$?
if [ "$status" -ne 0 ]; then
  echo "--- program output"; cat "$work/app.log"
fi
exit "$status"
