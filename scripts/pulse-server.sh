# A private, headless PulseAudio daemon for the tests.
#
# Sourced by scripts/test: pulse_server_start starts the daemon and exports PULSE_SERVER for
# every client; pulse_server_stop stops it by its process id and removes its directory.
# Run directly, it wraps a command:  scripts/pulse-server.sh ctest --test-dir build -L audio
#
# The end-to-end audio tests start a daemon of their own (they kill and restart it); this one
# serves everything else that happens to open the sound output. Both use the same config.

HARKWELL_PULSE_CONFIG="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/Harkwell/audio/tests/private-server.pa"

pulse_server_start() {
  if ! command -v pulseaudio >/dev/null || ! command -v pactl >/dev/null; then
    echo "pulse-server: pulseaudio and pactl are needed (packages pulseaudio, pulseaudio-utils)" >&2
    return 1
  fi
  # Private HOME and runtime directory (mode 700): nothing of the user's session is touched.
  HARKWELL_PULSE_DIR="$(mktemp -d /tmp/harkwell-pulse.XXXXXX)"
  mkdir -m 700 "$HARKWELL_PULSE_DIR/home" "$HARKWELL_PULSE_DIR/run"
  env -u PULSE_SERVER HOME="$HARKWELL_PULSE_DIR/home" XDG_RUNTIME_DIR="$HARKWELL_PULSE_DIR/run" \
    pulseaudio -n -F "$HARKWELL_PULSE_CONFIG" --daemonize=no --exit-idle-time=-1 --disallow-exit \
      --use-pid-file=no --system=no --realtime=no --high-priority=no --log-target=stderr \
      </dev/null >"$HARKWELL_PULSE_DIR/daemon.log" 2>&1 &
  HARKWELL_PULSE_PID=$!
  export PULSE_SERVER="unix:$HARKWELL_PULSE_DIR/run/pulse/native"

  local attempt
  for attempt in $(seq 200); do
    if pactl info >/dev/null 2>&1; then
      return 0
    fi
    kill -0 "$HARKWELL_PULSE_PID" 2>/dev/null || break
    sleep 0.05
  done
  echo "pulse-server: the private PulseAudio daemon did not come up (after $attempt tries); its log:" >&2
  cat "$HARKWELL_PULSE_DIR/daemon.log" >&2
  pulse_server_stop
  return 1
}

pulse_server_stop() {
  if [ -n "${HARKWELL_PULSE_PID:-}" ]; then
    kill -TERM "$HARKWELL_PULSE_PID" 2>/dev/null || true
    local waited
    for waited in $(seq 50); do
      kill -0 "$HARKWELL_PULSE_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$HARKWELL_PULSE_PID" 2>/dev/null || true
    wait "$HARKWELL_PULSE_PID" 2>/dev/null || true
  fi
  if [ -n "${HARKWELL_PULSE_DIR:-}" ]; then
    rm -rf "$HARKWELL_PULSE_DIR"
  fi
  unset HARKWELL_PULSE_PID HARKWELL_PULSE_DIR PULSE_SERVER
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  pulse_server_start
  trap pulse_server_stop EXIT
  "$@"
fi
