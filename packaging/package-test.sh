#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the Debian package from the build directory BUILD (CPack, from the objects the other
# tests ran), checks it with lintian and dpkg-deb, unpacks it into WORK/root and runs the
# unpacked program from outside both trees.
#
#   package-test.sh SOURCE BUILD WORK VERSION
set -euo pipefail
source_dir=$(realpath "$1")
build=$(realpath "$2")
work=$(realpath -m "$3")
version=$4

root=$work/root
fail() { echo "FAIL: $*" >&2; exit 1; }

echo "== package from $build"
# The installed program and what is installed with it; up to date already after a full build.
cmake --build "$build" --target harkwell_installed
rm -rf "$work/cpack"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/cpack" >/dev/null
deb=$work/cpack/harkwell_${version}_amd64.deb
[ -f "$deb" ] || fail "cpack wrote no $deb"

echo "== lintian"
# Overrides are not used: any error or warning fails the test.
lintian --fail-on error,warning --display-info "$deb" || fail "lintian reported errors or warnings"

echo "== control fields"
depends=$(dpkg-deb --field "$deb" Depends)
recommends=$(dpkg-deb --field "$deb" Recommends)
echo "Depends: $depends"
echo "Recommends: $recommends"
# From dpkg-shlibdeps (libraries), and the run-time pieces that no library scan can see.
for package in libc6 libqt6core6 libqt6gui6 libqt6qml6 libqt6quick6 libpulse0 \
               qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates \
               qml6-module-qtquick-layouts qml6-module-qtquick-shapes qml6-module-qtquick-window \
               qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel \
               libqt6svg6 fonts-noto-cjk fonts-noto-core fonts-dejavu-core; do
  grep -Eq "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package"
done
grep -q "pipewire-pulse | pulseaudio" <<<"$recommends" || fail "Recommends lacks pipewire-pulse | pulseaudio"
grep -q "qt6-wayland" <<<"$recommends" || fail "Recommends lacks qt6-wayland"

echo "== contents"
rm -rf "$root"
dpkg-deb --extract "$deb" "$root"
app_id=app.harkwell.Harkwell
for file in usr/bin/harkwell \
            usr/share/harkwell/EarTrainingCore_EarTrainingCore.bundle/catalog.json \
            usr/share/harkwell/banks/intervals.json \
            usr/share/applications/$app_id.desktop \
            usr/share/metainfo/$app_id.metainfo.xml \
            usr/share/icons/hicolor/scalable/apps/$app_id.svg \
            usr/share/man/man1/harkwell.1.gz \
            usr/share/doc/harkwell/copyright \
            usr/share/doc/harkwell/changelog.gz; do
  [ -f "$root/$file" ] || fail "the package lacks /$file"
done
for size in 16 24 32 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  [ -f "$png" ] || fail "the package lacks the $size px icon"
  # The PNG header holds the width and height as big-endian words at bytes 16 and 20.
  dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
  [ "$dims" = "${size}x${size}" ] || fail "the $size px icon is $dims"
done
recordings=$(find "$root/usr/share/harkwell" -name 'piano-*.pcm' | wc -l)
[ "$recordings" -eq 19 ] || fail "the package holds $recordings piano recordings, not 19"

echo "== dynamic section of the packaged program"
"$(dirname "$0")/check-runpath.sh" none "$root/usr/bin/harkwell" || fail "the packaged program has a library search path"
if grep -qF "$source_dir" "$root/usr/bin/harkwell"; then
  fail "the packaged program contains the source path $source_dir"
fi

echo "== hardening of the packaged program"
# What the build's hardening flags leave behind: full RELRO (a RELRO segment and immediate
# binding), the stack protector's failure handler and fortified C library calls.
readelf -lW "$root/usr/bin/harkwell" | grep -q GNU_RELRO || fail "the packaged program has no RELRO segment"
readelf -dW "$root/usr/bin/harkwell" | grep -Eq "BIND_NOW|FLAGS_1.* NOW" ||
  fail "the packaged program is not linked with immediate binding"
symbols=$(readelf --dyn-syms -W "$root/usr/bin/harkwell")
grep -q "__stack_chk_fail" <<<"$symbols" || fail "the packaged program has no stack protector"
grep -Eq " __[a-z0-9_]+_chk(@|$)" <<<"$symbols" || fail "the packaged program calls no fortified function"

echo "== run the unpacked program"
# From a directory outside both trees, with no display, and with a settings directory of its own.
home=$work/home
rm -rf "$home"
mkdir -p "$home"
# A folder of its own outside both trees, where a crash leaves its core (when the system writes
# cores to the working directory) for the backtrace below.
cwd=$(mktemp -d)
trap 'rm -rf "$cwd"' EXIT
cd "$cwd"
ulimit -c unlimited 2>/dev/null || true
run() { env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" "$@"; }

out=$(run "$root/usr/bin/harkwell" --version) || fail "--version exited with $?"
[ "$out" = "Harkwell $version" ] || fail "--version printed '$out'"
echo "$out"

status=0
# The unpacked tree's share folder stands in for /usr/share, where the installed banks lie.
out=$(run env QT_QPA_PLATFORM=offscreen XDG_DATA_DIRS="$root/usr/share" "$root/usr/bin/harkwell" --startup-check) || status=$?
echo "$out"
if [ "$status" -ge 128 ]; then
  # A crash: its backtrace belongs in the log, since it may not come again.
  core=$(find "$cwd" -maxdepth 1 -name 'core*' -print -quit)
  if [ -n "$core" ] && command -v gdb >/dev/null; then
    # The build's own copy of the packaged program still has its symbols.
    gdb -batch -ex "thread apply all bt 30" "$build/Harkwell/app/installed/harkwell" "$core" 2>&1 | grep -v '^\[New LWP' >&2 || true
  else
    echo "no core to show (core pattern: $(cat /proc/sys/kernel/core_pattern 2>/dev/null))" >&2
  fi
fi
[ "$status" -eq 0 ] || fail "--startup-check exited with $status"
# The program itself reads all nineteen recordings through the synthesis's own loader and exits
# 1 unless every one was read; the line also names the directory they came from, which must be
# the unpacked package, not the source tree.
bundle=$root/usr/share/harkwell/EarTrainingCore_EarTrainingCore.bundle
grep -qF "resources $bundle;" <<<"$out" || fail "the resources did not come from $bundle"
grep -q "piano 19 of 19 recordings" <<<"$out" || fail "not every piano recording was loaded"
grep -q "window with the question bank" <<<"$out" || fail "the window did not load the question bank"
grep -q "window icon in 7 sizes" <<<"$out" || fail "the window icon does not hold the seven rendered sizes"
# The shipped banks are installed where banks are looked for, found there and add a card.
banks=$root/usr/share/harkwell/banks
grep -qF "bank harkwell.intervals from $banks/intervals.json;" <<<"$out" || fail "the installed program did not find the intervals bank in $banks"
grep -q " 0 banks not loaded;" <<<"$out" || fail "an installed bank could not be loaded"
# Only below the resource directory: the directory's own path may hold the word.
[ -z "$(find "$bundle" -name '*.json' -path "$bundle/*banks*")" ] || fail "the banks are installed twice"
echo "PASS: $deb"
