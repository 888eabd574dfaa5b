#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The options that print and exit, and an unknown option, all without a display: with no
# DISPLAY, no WAYLAND_DISPLAY and no QT_QPA_PLATFORM, a program that tried to open a window
# would abort instead of exiting with the expected status.
#
#   command-line-test.sh HARKWELL VERSION
set -uo pipefail
program=$1
version=$2
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# name | arguments | expected status | expected on stdout (grep -E) | expected on stderr
cases=(
  "version|--version|0|^Harkwell ${version//./\\.}\$|^\$"
  "short version|-v|0|^Harkwell ${version//./\\.}\$|^\$"
  "help|--help|0|--version|^\$"
  "help lists the keys|--help|0|^  Ctrl\+, |^\$"
  "short help|-h|0|^Usage: |^\$"
  "help with Qt's options|--help-all|0|qmljsdebugger|^\$"
  "unknown option|--frobnicate|2|^\$|frobnicate"
  "unknown short option|-q|2|^\$|'q'"
  "stray argument|somefile|2|^\$|somefile"
  "option missing its value|-platform|2|^\$|platform"
)
for case in "${cases[@]}"; do
  IFS='|' read -r name args status stdout_pattern stderr_pattern <<<"$case"
  out=$(mktemp) err=$(mktemp)
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$program" $args >"$out" 2>"$err"
  got=$?
  [ "$got" -eq "$status" ] || fail "$name: status $got, expected $status; stderr: $(cat "$err")"
  if [ "$stdout_pattern" = '^$' ]; then
    [ ! -s "$out" ] || fail "$name: unexpected stdout '$(cat "$out")'"
  else
    grep -Eq -- "$stdout_pattern" "$out" || fail "$name: stdout '$(cat "$out")' lacks /$stdout_pattern/"
  fi
  if [ "$stderr_pattern" = '^$' ]; then
    [ ! -s "$err" ] || fail "$name: unexpected stderr '$(cat "$err")'"
  else
    grep -Eq -- "$stderr_pattern" "$err" || fail "$name: stderr '$(cat "$err")' lacks /$stderr_pattern/"
  fi
  rm -f "$out" "$err"
done

# The hidden start-up check is not advertised.
if env -u DISPLAY "$program" --help | grep -q startup-check; then fail "--help lists --startup-check"; fi

((failures == 0)) && echo "all command-line cases passed"
exit $((failures > 0))
