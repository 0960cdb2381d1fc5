#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every parameterised GoogleTest test is named after its case, and prints its
# parameter as that name: no index in place of a name ("/0"), no raw bytes
# ("176-byte object <30-8A ...>", heap addresses that change between builds),
# and no "# GetParam() = ..." tail on the names ctest shows (what
# gtest_discover_tests adds unless told NO_PRETTY_VALUES).
# Usage: readable-test-names.sh BUILD_DIR
set -euo pipefail
build_dir=$1
bin_dir=$build_dir/bin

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
tails=$(cd "$build_dir" && ctest -N | grep -E '^ +Test +#[0-9]+: .*#' || true)
[ -z "$tails" ] || unreadable+="ctest:"$'\n'"$tails"$'\n'

if [ -n "$unreadable" ]; then
  echo "FAIL: tests without a readable name (give the suite a name generator, the case a PrintTo, gtest_discover_tests NO_PRETTY_VALUES):" >&2
  echo "$unreadable" >&2
  exit 1
fi
echo "readable test names in $checked GoogleTest programs"
