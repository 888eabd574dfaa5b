#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A private, headless sound server for the tests, speaking the pulse protocol: the PulseAudio
# daemon, or PipeWire with WirePlumber and pipewire-pulse (what Debian 12's GNOME runs) on a
# session bus of its own. Either has its own HOME and runtime directory, one null sink, and is
# stopped by process id.
#
# Sourced by scripts/test: pulse_server_start [pulseaudio|pipewire] starts the server and exports
# PULSE_SERVER for every client; pulse_server_stop stops it and removes its directory.
# Run directly, it wraps a command:
#   scripts/pulse-server.sh [--pipewire] ctest --test-dir build -L audio
#
# The end-to-end audio tests start a server of their own (they kill and restart it); this one
# serves everything else that happens to open the sound output. Both use the same config.

HARKWELL_TEST_CONFIG_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/Harkwell/audio/tests"
HARKWELL_PULSE_PIDS=()

# Waits until the path exists while the server's processes keep running.
pulse_server_wait_for() {
  local path="$1" pid
  for _ in $(seq 200); do
    [ -e "$path" ] && return 0
    for pid in "${HARKWELL_PULSE_PIDS[@]}"; do
      kill -0 "$pid" 2>/dev/null || return 1
    done
    sleep 0.05
  done
  return 1
}

pulse_server_start() {
  local kind="${1:-pulseaudio}" program
  local -a programs=(pactl pulseaudio)
  [ "$kind" = pipewire ] && programs=(pactl dbus-daemon pipewire wireplumber pipewire-pulse)
  if [ "$kind" != pulseaudio ] && [ "$kind" != pipewire ]; then
    echo "pulse-server: unknown sound server '$kind' (pulseaudio or pipewire)" >&2
    return 1
  fi
  for program in "${programs[@]}"; do
    if ! command -v "$program" >/dev/null; then
      echo "pulse-server: $program is missing (scripts/packages/ lists its package)" >&2
      return 1
    fi
  done
  # Private HOME and runtime directory (mode 700): nothing of the user's session is touched.
  HARKWELL_PULSE_DIR="$(mktemp -d /tmp/harkwell-pulse.XXXXXX)"
  HARKWELL_PULSE_PIDS=()
  local home="$HARKWELL_PULSE_DIR/home" run="$HARKWELL_PULSE_DIR/run"
  mkdir -m 700 "$home" "$run"
  local -a environment=(env -u PULSE_SERVER -u PULSE_RUNTIME_PATH -u PIPEWIRE_REMOTE -u PIPEWIRE_RUNTIME_DIR
    -u PIPEWIRE_CONFIG_DIR -u PIPEWIRE_CONFIG_NAME -u WIREPLUMBER_CONFIG_DIR -u DISPLAY -u WAYLAND_DISPLAY
    HOME="$home" XDG_RUNTIME_DIR="$run")
  local started=true
  if [ "$kind" = pulseaudio ]; then
    "${environment[@]}" pulseaudio -n -F "$HARKWELL_TEST_CONFIG_DIR/private-server.pa" --daemonize=no \
      --exit-idle-time=-1 --disallow-exit --use-pid-file=no --system=no --realtime=no --high-priority=no \
      --log-target=stderr </dev/null >"$HARKWELL_PULSE_DIR/pulseaudio.log" 2>&1 &
    HARKWELL_PULSE_PIDS+=($!)
  else
    # The stock configuration plus the drop-ins in private-pipewire/. WirePlumber does not stay up
    # without a session bus; PipeWire's socket must exist before WirePlumber and pipewire-pulse start.
    local config="$HARKWELL_TEST_CONFIG_DIR/private-pipewire"
    environment+=(XDG_CONFIG_HOME="$config" XDG_STATE_HOME="$home/.local/state"
      DBUS_SESSION_BUS_ADDRESS="unix:path=$run/bus")
    "${environment[@]}" dbus-daemon --config-file="$config/dbus-session.conf" --nofork --nopidfile \
      --address="unix:path=$run/bus" </dev/null >"$HARKWELL_PULSE_DIR/dbus-daemon.log" 2>&1 &
    HARKWELL_PULSE_PIDS+=($!)
    if pulse_server_wait_for "$run/bus"; then
      "${environment[@]}" pipewire </dev/null >"$HARKWELL_PULSE_DIR/pipewire.log" 2>&1 &
      HARKWELL_PULSE_PIDS+=($!)
      if pulse_server_wait_for "$run/pipewire-0"; then
        "${environment[@]}" wireplumber </dev/null >"$HARKWELL_PULSE_DIR/wireplumber.log" 2>&1 &
        HARKWELL_PULSE_PIDS+=($!)
        "${environment[@]}" pipewire-pulse </dev/null >"$HARKWELL_PULSE_DIR/pipewire-pulse.log" 2>&1 &
        HARKWELL_PULSE_PIDS+=($!)
      else
        started=false
      fi
    else
      started=false
    fi
  fi
  export PULSE_SERVER="unix:$run/pulse/native"

  # Up, with the null sink as the default sink (on PipeWire, WirePlumber's doing).
  local pid
  for _ in $(seq 200); do
    $started || break
    if [ "$(pactl get-default-sink 2>/dev/null)" = harkwell_null ]; then
      return 0
    fi
    for pid in "${HARKWELL_PULSE_PIDS[@]}"; do
      kill -0 "$pid" 2>/dev/null || started=false
    done
    sleep 0.05
  done
  echo "pulse-server: the private $kind server did not come up; its logs:" >&2
  local log
  for log in "$HARKWELL_PULSE_DIR"/*.log; do
    echo "--- $(basename "$log" .log) ---" >&2
    cat "$log" >&2
  done
  pulse_server_stop
  return 1
}

pulse_server_stop() {
  local index pid
  # The pulse-protocol server first, the session bus last.
  for ((index = ${#HARKWELL_PULSE_PIDS[@]} - 1; index >= 0; index--)); do
    pid="${HARKWELL_PULSE_PIDS[index]}"
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [ -n "${HARKWELL_PULSE_DIR:-}" ]; then
    rm -rf "$HARKWELL_PULSE_DIR"
  fi
  HARKWELL_PULSE_PIDS=()
  unset HARKWELL_PULSE_DIR PULSE_SERVER
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  kind=pulseaudio
  if [ "${1:-}" = --pipewire ]; then
    kind=pipewire
    shift
  fi
  pulse_server_start "$kind"
  trap pulse_server_stop EXIT
  "$@"
fi
