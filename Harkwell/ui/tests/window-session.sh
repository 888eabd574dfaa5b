#!/bin/bash
# SPDX-License-Identifier: MIT
# What the checks run by hand in a real window share: a private D-Bus session, X server,
# accessibility bus and sound server, so nothing of the user's desktop is seen or touched.
#
# Sourced by run-atspi-check.sh, run-inview-check.sh and run-orca-check.sh:
#   window_session_require [TOOL ...]   exits 77 (ctest's SKIP_RETURN_CODE) where a tool is missing
#   window_session_enter MARKER ARG ... runs ARG ... again under a session bus of its own, once
#   window_session_start WORK SCREEN    X server of SCREEN (e.g. 1280x1024x24), accessibility bus
#                                       and sound server, their logs in WORK
#   window_session_pids+=($!)           a process of the check's own, stopped with the rest
#   window_session_stop                 stops them all, the last started first

# shellcheck source=scripts/pulse-server.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/pulse-server.sh"

window_session_pids=()

# The set-up's own tools, then the check's, then the accessibility bindings every check speaks by.
window_session_require() {
  local tool
  for tool in Xvfb dbus-run-session /usr/libexec/at-spi-bus-launcher pulseaudio "$@"; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
  done
  /usr/bin/python3 -c "import pyatspi" 2>/dev/null || { echo "skipped: python3-pyatspi is missing"; exit 77; }
}

# The exported marker tells the run inside the private session bus from the one that starts it.
window_session_enter() {
  local marker="$1"
  shift
  if [ -z "${!marker:-}" ]; then
    export "$marker=1"
    exec dbus-run-session -- "$@"
  fi
}

window_session_start() {
  local work="$1" screen="$2" display=":$((90 + RANDOM % 500))"
  Xvfb "$display" -screen 0 "$screen" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  window_session_pids+=($!)
  export DISPLAY="$display"
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/bus.log" 2>&1 &
  window_session_pids+=($!)
  sleep 1
  pulse_server_start
}

# Each is waited for, so the X server outlives the program and the buses outlive Orca; Orca may
# not end on SIGTERM.
window_session_stop() {
  local index pid
  for ((index = ${#window_session_pids[@]} - 1; index >= 0; index--)); do
    pid="${window_session_pids[index]}"
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  window_session_pids=()
  pulse_server_stop || true
}
