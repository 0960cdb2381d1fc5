#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/test, run over stand-ins for its stages: a heading per stage, every
# stage run even after a failure, a last line with each stage's totals, and a
# non-zero status exactly when a stage failed.
# Usage: test-script-summary.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$scratch/scripts" "$scratch/build" "$scratch/path"
cp "$source_dir/scripts/test" "$scratch/scripts/test"
stand_in() {  # NAME BODY
  printf '#!/usr/bin/env bash\n%s\n' "$2" >"$1"
  chmod +x "$1"
}
stand_in "$scratch/scripts/install-deps" 'exit 0'
stand_in "$scratch/scripts/build" 'echo built'
stand_in "$scratch/scripts/test-sanitizers" \
  'echo "100% tests passed, 0 tests failed out of 28"; exit 0'
stand_in "$scratch/scripts/fuzz" \
  'echo "fuzz: Done 4242 runs in 30 second(s)"; echo "fuzz: stat::number_of_executed_units: 4242"'

run() {  # runs the copy with the stand-in ctest on PATH; prints its output
  PATH="$scratch/path:$PATH" "$scratch/scripts/test" >"$scratch/out" 2>&1 && status=0 || status=$?
}

# A failing first stage: the others still run, the run fails.
stand_in "$scratch/path/ctest" 'echo "90% tests passed, 3 tests failed out of 30
The following tests did not run:
	 12 - install.installed-window (Skipped)"; exit 8'
run
[ "$status" -ne 0 ] || fail "scripts/test succeeded although its tests failed"
for heading in "1/3  tests" "2/3  sanitizer tests" "3/3  fuzzing"; do
  grep -q "^==== $heading" "$scratch/out" || fail "no heading '$heading': $(cat "$scratch/out")"
done
last=$(tail -n1 "$scratch/out")
expected="tests FAILED (26 passed, 3 failed, 1 skipped); sanitizer tests passed (28 passed, 0 failed, 0 skipped); fuzzing passed (4242 executions)"
[[ $last == "==== FAILED in "*": $expected" ]] || fail "the last line reads: $last"

# A failing fuzz stage alone fails the run too.
stand_in "$scratch/path/ctest" 'echo "100% tests passed, 0 tests failed out of 30"'
stand_in "$scratch/scripts/fuzz" 'echo "fuzz: a finding" >&2; exit 1'
run
[ "$status" -ne 0 ] || fail "scripts/test succeeded although the fuzzer found something"
[[ $(tail -n1 "$scratch/out") == "==== FAILED in "*"fuzzing FAILED"* ]] || fail "the last line reads: $(tail -n1 "$scratch/out")"

# A build that fails: no test ran, and the run says so.
stand_in "$scratch/scripts/build" 'exit 1'
stand_in "$scratch/scripts/fuzz" 'echo "fuzz: stat::number_of_executed_units: 7"'
run
[ "$status" -ne 0 ] || fail "scripts/test succeeded although the build failed"
[[ $(tail -n1 "$scratch/out") == *"tests FAILED (no test ran: the build failed)"* ]] ||
  fail "the last line reads: $(tail -n1 "$scratch/out")"

# Everything passes: status 0.
stand_in "$scratch/scripts/build" 'echo built'
run
[ "$status" -eq 0 ] || fail "scripts/test failed although every stage passed: $(cat "$scratch/out")"
[[ $(tail -n1 "$scratch/out") == "==== PASSED in "* ]] || fail "the last line reads: $(tail -n1 "$scratch/out")"
# Several fuzz targets, each count led by its name: the sum, then each.
stand_in "$scratch/scripts/fuzz" 'printf "%s\n" "fuzz: tape: Done 30 runs in 10 second(s)" \
  "fuzz: tape: stat::number_of_executed_units: 30" "fuzz: tape: stat::new_units_added: 4" \
  "fuzz: listing: stat::number_of_executed_units: 200" "fuzz: recording: stat::number_of_executed_units: 5"'
run
[ "$status" -eq 0 ] || fail "scripts/test failed with several fuzz targets: $(cat "$scratch/out")"
[[ $(tail -n1 "$scratch/out") == *"; fuzzing passed (235 executions: tape 30, listing 200, recording 5)" ]] ||
  fail "the last line reads: $(tail -n1 "$scratch/out")"
echo "scripts/test: headings, summary line and status as expected"
