#!/bin/bash
# SPDX-License-Identifier: MIT
# Plays a whole round by keys with the Orca screen reader running and prints what Orca said,
# in order, beside what the program played: every utterance Orca sent to speech-dispatcher,
# caught by a speech module that writes each text to a file instead of a voice, and the spans
# of sound caught on the private sound server's monitor.
#
# Usage: Harkwell/ui/tests/run-orca-check.sh [build directory] [zh|en ...]   (default: zh en)
# Needs scripts/packages/checks-by-hand.txt beside what scripts/test installs (xvfb, xdotool,
# python3-pyatspi, at-spi2-core, a PulseAudio server).
# Run by hand; exit status 0 when the round was played to its end and every check in
# orca_round_driver.py held. HARKWELL_ORCA_KEEP=1 keeps the working directory with the logs.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
top="$(cd "$here/../../.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
shift || true
languages=("$@")
[ ${#languages[@]} -gt 0 ] || languages=(zh en)
# shellcheck source=Harkwell/ui/tests/window-session.sh
source "$here/window-session.sh"

window_session_require parec xdotool orca speech-dispatcher /usr/lib/speech-dispatcher-modules/sd_generic

# One private session bus (and accessibility bus) per language: nothing of one run reaches the next.
if [ -z "${HARKWELL_ORCA_INNER:-}" ]; then
  status=0
  for language in "${languages[@]}"; do
    HARKWELL_ORCA_INNER="$language" dbus-run-session -- "$0" "$build" || status=$?
  done
  exit "$status"
fi
language="$HARKWELL_ORCA_INNER"

work="$(mktemp -d /tmp/harkwell-orca.XXXXXX)"
finish() {
  window_session_stop
  if [ -n "${HARKWELL_ORCA_KEEP:-}" ]; then echo "logs kept in $work"; else rm -rf "$work"; fi
}
trap finish EXIT
mkdir -p "$work/home" "$work/run" "$work/speechd/modules" "$work/app-config/Harkwell" "$work/orca"
chmod 700 "$work/run"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
window_session_start "$work" 1280x1024x24

# speech-dispatcher whose only module writes "time text" lines: what a voice would have said.
# A delimiter no message holds: each is written whole, as the reader sent it.
spoken="$work/spoken.log"
: >"$spoken"
cat >"$work/speechd/speechd.conf" <<EOF
LogLevel 3
LogDir "$work"
DefaultLanguage "$language"
AddModule "harkwell-log" "sd_generic" "harkwell-log.conf"
DefaultModule harkwell-log
EOF
cat >"$work/speak" <<EOF
#!/bin/sh
printf '%s %s\n' "\$(date +%s.%N)" "\$1" >>"$spoken"
EOF
chmod +x "$work/speak"
cat >"$work/speechd/modules/harkwell-log.conf" <<EOF
GenericExecuteSynth "$work/speak \\'\$DATA\\'"
GenericDelimiters "|"
GenericMaxChunkLength 10000
AddVoice "$language" "MALE1" "default"
EOF
# Text in UTF-8 whichever form of the language the reader asks for (else ISO 8859-1).
for code in zh zh-cn zh-CN cmn en en-us en-US en-gb; do
  echo "GenericLanguage \"$code\" \"$code\" \"utf-8\"" >>"$work/speechd/modules/harkwell-log.conf"
done
export SPEECHD_ADDRESS="unix_socket:$work/run/speechd.sock"
speech-dispatcher -s -t 0 -C "$work/speechd" -m /usr/lib/speech-dispatcher-modules \
  -c unix_socket -S "$work/run/speechd.sock" >"$work/speechd.out" 2>&1 &
window_session_pids+=($!)
for _ in $(seq 100); do [ -S "$work/run/speechd.sock" ] && break; sleep 0.05; done

# The program, in the language of this run (its only stored setting).
printf '[General]\ntrainingLanguage=%s\n' "$language" >"$work/app-config/Harkwell/Harkwell.conf"
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/app-config" \
  "$build/Harkwell/app/harkwell" >"$work/app.log" 2>&1 &
window_session_pids+=($!)
app_pid=$!

# Orca with its own preferences and, for Chinese, its Chinese messages and role names. Its echo
# of the keys pressed is off: what the keys say is the user's choice, not the program's speech.
mkdir -p "$work/orca/prefs"
cat >"$work/orca/prefs/user-settings.conf" <<EOF
{"general": {"firstStart": false, "enableKeyEcho": false},
 "profiles": {"default": {"profile": ["Default", "default"], "pronunciations": {}, "keybindings": {}}},
 "pronunciations": {}, "keybindings": {}}
EOF
orca_language=()
[ "$language" = zh ] && orca_language=(LANGUAGE=zh_CN:zh)
env "${orca_language[@]}" XDG_CONFIG_HOME="$work/orca" XDG_DATA_HOME="$work/orca" \
  orca --replace -u "$work/orca/prefs" --debug-file "$work/orca.debug" >"$work/orca.out" 2>&1 &
window_session_pids+=($!)

status=0
/usr/bin/python3 "$here/orca_round_driver.py" --language "$language" --spoken "$spoken" \
  --app-pid "$app_pid" --orca-debug "$work/orca.debug" || status=$?
if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
  echo "--- program output"; tail -40 "$work/app.log"
  echo "--- orca output"; tail -20 "$work/orca.out"
fi
exit "$status"
