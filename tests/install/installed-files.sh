#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# An install into a fresh prefix puts exactly the expected files there, the
# executables executable.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

prefix=$SCRATCH/prefix
install_into "$prefix"

if ! diff -u <(expected_files) <(files_below "$prefix") >"$SCRATCH/diff"; then
  cat "$SCRATCH/diff" >&2
  fail "installed files differ from the expected list (- expected, + installed)"
fi

for program in "$prefix"/bin/*; do
  [ -x "$program" ] || fail "$program is not executable"
  # The libraries live in the system folders. A run path would only add
  # places to look, and an empty entry in it means the current folder, where
  # anybody's library could be picked up.
  ! grep -qE '\((RPATH|RUNPATH)\)' <<<"$(readelf -d "$program")" ||
    fail "$program carries a library run path: $(readelf -d "$program" | grep -E 'R(UN)?PATH')"
done
for program in "$BUILD_DIR"/bin/vellmor "$BUILD_DIR"/bin/vellmor-convert; do
  [ -x "$program" ] || continue
  ! grep -E '\((RPATH|RUNPATH)\)' <<<"$(readelf -d "$program")" | grep -qE '\[:|::|:\]' ||
    fail "$program looks for libraries in the current folder: $(readelf -d "$program" | grep -E 'R(UN)?PATH')"
done
for page in "$prefix"/share/man/man1/* "$prefix"/share/doc/vellmor/* "$prefix"/share/applications/* \
            "$prefix"/share/icons/hicolor/scalable/apps/* "$prefix"/share/metainfo/*; do
  [ ! -x "$page" ] || fail "$page is executable, it is data"
done
# The icon theme only picks up real SVG files under the program's name.
grep -q '^SVG Scalable Vector Graphics image' <<<"$(file --brief "$prefix/share/icons/hicolor/scalable/apps/vellmor.svg")" ||
  fail "the icon is not an SVG image"
echo "installed files match (window built: $WINDOW_BUILT)"
