# Sourced by scripts/test: starts and stops a private PulseAudio daemon for the tests.
# (Filled in with the audio output work; until then these are no-ops.)
pulse_server_start() { :; }
pulse_server_stop() { :; }
