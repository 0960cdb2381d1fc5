#!/usr/bin/env bash
# Every parameterised GoogleTest test is named after its case, and prints its
# parameter as that name: no index in place of a name ("/0"), no raw bytes
# ("176-byte object <30-8A ...>", heap addresses that change between builds).
# Usage: readable-test-names.sh BIN_DIR
set -euo pipefail
bin_dir=$1

unreadable=""
checked=0
for program in "$bin_dir"/*; do
  [ -f "$program" ] && [ -x "$program" ] || continue
  # Only GoogleTest programs know this option; others are not started.
  grep -qa -- 'gtest_list_tests' "$program" || continue
  listing=$("$program" --gtest_list_tests) || { echo "FAIL: $program --gtest_list_tests failed" >&2; exit 1; }
  checked=$((checked + 1))
  found=$(grep -E -- '-byte object <|^  [^ #]*/[0-9]+( |$)' <<<"$listing" || true)
  [ -z "$found" ] || unreadable+="$(basename "$program"):"$'\n'"$found"$'\n'
done
[ "$checked" -gt 0 ] || { echo "FAIL: no GoogleTest program in $bin_dir" >&2; exit 1; }
if [ -n "$unreadable" ]; then
  echo "FAIL: tests without a readable name (give the suite a name generator and the case a PrintTo):" >&2
  echo "$unreadable" >&2
  exit 1
fi
echo "readable test names in $checked GoogleTest programs"
