#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# harkwell --check-bank without a display: the shipped banks and the documented example pass;
# broken files are named one line per fault, with status 1.
#
#   check-bank-test.sh HARKWELL SOURCE_DIR
set -uo pipefail
program=$1
source_dir=$2
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

run() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 60 "$program" --check-bank "$@" \
    >"$scratch/out" 2>"$scratch/err"
}

run "$source_dir"/EarTrainingCore_EarTrainingCore.bundle/banks/*.json "$source_dir"/docs/examples/*.json
status=$?
[ "$status" -eq 0 ] || fail "shipped banks: status $status: $(cat "$scratch/out" "$scratch/err")"
[ ! -s "$scratch/out" ] && [ ! -s "$scratch/err" ] || fail "shipped banks: unexpected output"

# The example with faults a teacher might make: an answer that is no option (the loader refuses
# the file), and a filter naming a question that is not there with a label in Chinese only (the
# file loads; the checker names both).
example="$source_dir/docs/examples/major-or-minor.json"
sed -e '0,/"answer": "minor"/s//"answer": "p9"/' "$example" >"$scratch/broken.json"
sed -e 's/"questionIDs": \["c-major", "c-minor"\]/"questionIDs": ["c-major", "d-minor"]/' \
  -e 's/"label": {"zh": "以 C 为根音", "en": "Rooted on C"}/"label": {"zh": "以 C 为根音"}/' \
  "$example" >"$scratch/unchecked.json"
printf '{"format": "harkwell-bank", "formatVersion": 2' >"$scratch/truncated.json"
run "$scratch/broken.json" "$example" "$scratch/unchecked.json" "$scratch/truncated.json" "$scratch/missing.json"
status=$?
[ "$status" -eq 1 ] || fail "broken banks: status $status, expected 1"
expected=(
  "$scratch/broken.json: /exercises/0/questions/1/answer: \"p9\" is not the id of any option"
  "$scratch/unchecked.json: /exercises/0/filters/1/label: has no English (\"en\") text"
  "$scratch/unchecked.json: /exercises/0/filters/1/questionIDs/1: \"d-minor\" is not the id of any question of this exercise"
  "$scratch/truncated.json: is not valid JSON (line 1, column 47: unexpected end of the text; expected ',' or '}')"
)
for line in "${expected[@]}"; do
  grep -qxF -- "$line" "$scratch/out" || fail "missing line: $line; got: $(cat "$scratch/out")"
done
grep -q "^$scratch/missing.json: cannot read .*missing.json: No such file or directory$" "$scratch/out" \
  || fail "missing file not named: $(cat "$scratch/out")"
[ "$(wc -l <"$scratch/out")" -eq 5 ] || fail "expected 5 lines, got: $(cat "$scratch/out")"
[ ! -s "$scratch/err" ] || fail "unexpected stderr: $(cat "$scratch/err")"

run
[ $? -eq 2 ] || fail "no files: expected status 2"
grep -q -- "--check-bank FILE" "$scratch/err" || fail "no files: no usage line"

exit $((failures > 0))
