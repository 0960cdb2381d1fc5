#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/run where the window cannot show: it converts the sample tape (or
# the file it is given) on the command line, says how to see the window,
# and ends with the converter's status. Runs the programs of this build.
# Usage: run-without-display.sh SOURCE_DIR PROGRAM_DIR
set -euo pipefail
root=$1
export RUN_PROGRAMS=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
expect_output() {  # WHAT, then the expected text on standard input
  diff -u - "$work/out" >"$work/diff" || fail "$1 differs (- expected, + shown):
$(cat "$work/diff")"
}
source_text() { cat "$root/samples/count.src"; }

status=0
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY "$root/scripts/run") >"$work/out" 2>&1 || status=$?
[ "$status" = 0 ] || fail "the demonstration ended with status $status: $(cat "$work/out")"
expect_output "the demonstration" <<END
No display for the window (DISPLAY and WAYLAND_DISPLAY are not set); here is its job done by vellmor-convert on
the sample tape samples/count.flac, a recording of the Micro Ade source samples/count.src:

$(source_text)
Tape file  count.flac [ID 01 \$2000-\$20B5], Size =182 is a Micro Ade text file

To see the window: xvfb-run scripts/run, or the same in a desktop session.
END

# A display that does not answer counts as none; FILE is taken from where
# scripts/run was started.
cp "$root/samples/count.ptp" "$work/tape.ptp"
status=0
(cd "$work" && env -u WAYLAND_DISPLAY DISPLAY=:4711 "$root/scripts/run" tape.ptp) >"$work/out" 2>&1 ||
  status=$?
[ "$status" = 0 ] || fail "converting tape.ptp ended with status $status: $(cat "$work/out")"
expect_output "the conversion of tape.ptp" <<END
No display for the window (the display :4711 does not answer); $work/tape.ptp converted by vellmor-convert:

$(source_text)
Tape file  tape.ptp [\$2000-\$20B5], Size =182 is a Micro Ade text file

To see the window: xvfb-run scripts/run FILE, or the same in a desktop session.
END

# A file that is not there: the converter's message and status.
status=0
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY "$root/scripts/run" missing.bin) >"$work/out" 2>&1 ||
  status=$?
[ "$status" = 1 ] || fail "a missing file ended with status $status"
grep -qx "vellmor-convert: $work/missing.bin: File not found" "$work/out" ||
  fail "a missing file shows: $(cat "$work/out")"
echo "scripts/run without a display: demonstration and conversions as expected"
