#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks of scripts/run that need neither root nor a second build of the program.
#
#   run-script-test.sh configuration WORK   scripts/run's configuration (no tests) succeeds
#                                          while every test framework is hidden from CMake,
#                                          and can build the program
#   run-script-test.sh output WORK          what scripts/run prints itself goes to stderr: with
#                                          a build that is up to date, stdout holds exactly the
#                                          program's output
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
mode=$1
work=$(realpath -m "$2")/$mode
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

case "$mode" in
configuration)
  # The configure line of scripts/run, with GoogleTest, Google Benchmark and Qt Test made
  # unfindable: a find_package of any of them outside the tests' branch fails it.
  hidden=()
  for package in GTest benchmark Qt6Test Qt6QuickTest Qt6QuickTestPrivate; do
    hidden+=("-DCMAKE_DISABLE_FIND_PACKAGE_$package=ON")
  done
  cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
    "${hidden[@]}" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; fail "scripts/run's configuration needs a test framework"; }
  # And it defines no test: nothing of the suite is built by scripts/run.
  tests=$(ctest --test-dir "$work/build" -N | sed -n 's/^Total Tests: //p')
  [ "$tests" = 0 ] || fail "the configuration without tests still registers $tests tests"
  # Every input of the program has a rule here (a dry run: nothing is compiled).
  ninja -C "$work/build" -n harkwell >"$work/dry-run.log" 2>&1 ||
    { tail -5 "$work/dry-run.log"; fail "the program cannot be built in this configuration"; }
  echo "PASS: configured without any test framework"
  ;;
output)
  # A build directory that scripts/run takes as built and checked: its package stamp is newer
  # than the lists, and build.ninja exists. The ninja found first on PATH chatters on stdout,
  # as the real one does when there is no work; the "program" prints its arguments.
  build=$work/build
  mkdir -p "$build/Harkwell/app" "$work/bin"
  touch "$build/build.ninja" "$build/.packages-checked"
  cat >"$work/bin/ninja" <<'EOF'
#!/bin/sh
echo "ninja: no work to do."
EOF
  cat >"$build/Harkwell/app/harkwell" <<'EOF'
#!/bin/sh
echo "Harkwell $*"
EOF
  chmod +x "$work/bin/ninja" "$build/Harkwell/app/harkwell"
  out=$(PATH="$work/bin:$PATH" HARKWELL_BUILD_DIR="$build" "$source_dir/scripts/run" --version 2>"$work/stderr") ||
    fail "scripts/run exited with $?; stderr: $(cat "$work/stderr")"
  [ "$out" = "Harkwell --version" ] || fail "scripts/run printed '$out' on stdout"
  grep -q "no work to do" "$work/stderr" || fail "the build's own output did not reach stderr"
  echo "PASS: stdout holds only the program's output"
  ;;
*)
  fail "unknown mode $mode (configuration or output)"
  ;;
esac
