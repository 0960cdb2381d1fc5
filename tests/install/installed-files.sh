#!/usr/bin/env bash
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
done
for page in "$prefix"/share/man/man1/* "$prefix"/share/doc/vellmor/* "$prefix"/share/applications/* \
            "$prefix"/share/icons/hicolor/scalable/apps/*; do
  [ ! -x "$page" ] || fail "$page is executable, it is data"
done
# The icon theme only picks up real SVG files under the program's name.
file --brief "$prefix/share/icons/hicolor/scalable/apps/vellmor.svg" | grep -q '^SVG Scalable Vector Graphics image' ||
  fail "the icon is not an SVG image"
echo "installed files match (window built: $WINDOW_BUILT)"
