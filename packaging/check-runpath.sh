#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Reads the dynamic section of ELF files and fails on a library search path that depends on
# the directory the program is started from.
#
#   check-runpath.sh build FILE|DIR...   every RUNPATH/RPATH entry must be an absolute path or
#                                         start with $ORIGIN (no empty, no relative entries)
#   check-runpath.sh none FILE...         no RUNPATH or RPATH at all
#
# Directories are searched for executable ELF files. Prints each file with its search path.
set -euo pipefail
mode=$1
shift

files=()
for arg in "$@"; do
  if [ -d "$arg" ]; then
    while IFS= read -r -d '' f; do
      # ELF files only (scripts and the like are executable too).
      [ "$(head -c4 -- "$f" | od -An -c | tr -d ' ')" = '177ELF' ] && files+=("$f")
    done < <(find "$arg" -type f -perm -u+x -print0)
  else
    files+=("$arg")
  fi
done
((${#files[@]})) || { echo "no ELF files to check" >&2; exit 1; }

bad=0
for f in "${files[@]}"; do
  dynamic=$(readelf -d -- "$f") || { echo "$f: not a readable ELF file" >&2; bad=1; continue; }
  # Lines look like: 0x...1d (RUNPATH)  Library runpath: [a:b]
  paths=$(sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\1 \2/p' <<<"$dynamic")
  if [ -z "$paths" ]; then
    echo "$f: none"
    continue
  fi
  echo "$f: $paths"
  if [ "$mode" = none ]; then
    echo "  FAIL: has a library search path" >&2
    bad=1
    continue
  fi
  while read -r kind value; do
    # Split on ":" keeping every empty field (the extra ":" keeps a trailing one).
    IFS=: read -r -a entries <<<"$value:"
    empty=0
    for entry in "${entries[@]}"; do
      case "$entry" in
        /*|'$ORIGIN'|'$ORIGIN/'*) ;;
        '') empty=$((empty + 1)) ;;
        *) echo "  FAIL: relative $kind entry '$entry'" >&2; bad=1 ;;
      esac
    done
    if ((empty)); then
      echo "  FAIL: $empty empty $kind entries (each one means the current directory)" >&2
      bad=1
    fi
  done <<<"$paths"
done
exit "$bad"
