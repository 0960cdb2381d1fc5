#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed menu entry is valid and starts the window where Help finds
# its page: Path= is the installed help folder of the prefix installed to.
# It opens the sound formats and paper tapes, whose type is installed with it.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

prefix=$SCRATCH/prefix
install_into "$prefix"
entry=$prefix/share/applications/vellmor.desktop

report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate refused the entry: $report"
# Hints and warnings do not fail the validator, but each is a real flaw.
[ -z "$report" ] || fail "desktop-file-validate complains: $report"

expect_value() {
  local key=$1 wanted=$2 actual
  actual=$(desktop_value "$entry" "$key")
  [ "$actual" = "$wanted" ] || fail "$key is '$actual', expected '$wanted'"
}
expect_value Type Application
expect_value Name Vellmor
expect_value Exec "vellmor %f"  # "Open with" hands the window one file
expect_value Icon vellmor
expect_value Terminal false
expect_value Path "$prefix/share/doc/vellmor"
expect_value X-Vellmor-Version "$VERSION"
# "Open with": the sound formats the recordings come in, and paper tapes.
expect_value MimeType "audio/x-wav;audio/wav;audio/flac;audio/x-flac;audio/x-aiff;audio/ogg;audio/x-vorbis+ogg;application/x-kim1-paper-tape;"
check_paper_tape_type "$prefix/share"

comment=$(desktop_value "$entry" Comment)
[ -n "$comment" ] || fail "the entry has no Comment"
case $(desktop_value "$entry" Categories) in
  *Development\;*) ;;
  *) fail "the entry is not in the Development category" ;;
esac

[ -f "$prefix/share/icons/hicolor/scalable/apps/$(desktop_value "$entry" Icon).svg" ] ||
  fail "the entry's icon is not installed in the hicolor theme"

if window_built; then
  exec_line=$(desktop_value "$entry" Exec)
  [ -x "$prefix/bin/${exec_line%% *}" ] || fail "the entry's program is not installed"
  [ -f "$(desktop_value "$entry" Path)/vellmor.html" ] ||
    fail "Help started from the menu would not find vellmor.html in Path="
fi
echo "desktop entry valid (window built: $WINDOW_BUILT)"
