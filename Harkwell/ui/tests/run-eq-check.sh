#!/bin/bash
# SPDX-License-Identifier: MIT
# Plays whole rounds of EQ levels in the real window, by keys sent with xdotool under a private
# X server, D-Bus session, accessibility bus and sound server, records the sink's monitor and
# checks with eq_round_client.py, question by question, that the plain and the changed sound
# both sounded, that the changed one differs in the band(s) and direction(s) the revealed answer
# names, and that both are equally loud (libebur128 where it is installed).
# Usage: [HARKWELL_EQ_RUNS="12 18 12-music"] Harkwell/ui/tests/run-eq-check.sh [build directory] [zh|en ...]
#        (needs xvfb, xdotool, python3-pyatspi, pulseaudio-utils)
# Run by hand: it plays real sound rounds and takes a few minutes.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
top="$(cd "$here/../../.." && pwd)"
build="$(cd "${1:-$top/build}" && pwd)"
shift || true
languages=("${@:-zh en}")
# shellcheck source=Harkwell/ui/tests/window-session.sh
source "$here/window-session.sh"

window_session_require xdotool parec
window_session_enter HARKWELL_EQ_INNER "$0" "$build" "${languages[@]}"

work="$(mktemp -d /tmp/harkwell-eq.XXXXXX)"
app=""
finish() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  window_session_stop
  rm -rf "$work"
}
trap finish EXIT
window_session_start "$work" 1400x1000x24

status=0
# shellcheck disable=SC2068
for language in ${languages[@]}; do
  # A third-octave level of boosts and cuts, one of two third-octave bands, then the first on the
  # user's own music: a folder of WAV files made here (Debian 12 has no FLAC, Ogg or MP3 encoder
  # installed by default), chosen as the configuration remembers it.
  for run in ${HARKWELL_EQ_RUNS:-12 18 12-music}; do
    level="${run%-music}"
    if [ "$language" = zh ]; then prefix="第 $level 级"; else prefix="Level $level "; fi
    # A fresh user each round: nothing remembered from the one before.
    export HOME="$work/home-$language-$level" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb
    export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
    mkdir -p "$XDG_CONFIG_HOME/Harkwell"
    printf '[General]\ntrainingLanguage=%s\n' "$language" >"$XDG_CONFIG_HOME/Harkwell/Harkwell.conf"
    music=()
    if [ "$run" != "$level" ]; then
      music=("$work/music")
      [ -d "$work/music" ] || /usr/bin/python3 "$here/make_music_folder.py" "$work/music"
      printf 'eqMaterial=music\neqMaterialPath=%s\n' "$work/music" >>"$XDG_CONFIG_HOME/Harkwell/Harkwell.conf"
    fi
    echo "== $language, $prefix${music:+, on own music}"
    "$build/Harkwell/app/harkwell" >"$work/app-$language-$run.log" 2>&1 &
    app=$!
    if ! /usr/bin/python3 "$here/eq_round_client.py" "$language" "$prefix" "$work/sink-$language-$run.raw" "${music[@]}"; then
      status=1
      echo "--- program output ($language, $prefix)"; cat "$work/app-$language-$run.log"
    fi
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    app=""
  done
done
exit "$status"
