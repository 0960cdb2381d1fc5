#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The sample tape in samples/ is what make-sample-tape makes of its source,
# and vellmor-convert gives back that source, with CR LF, from both forms.
# Usage: sample-tape.sh SOURCE_DIR MAKE_SAMPLE_TAPE VELLMOR_CONVERT
set -euo pipefail
samples=$1/samples
make_sample=$2
convert=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

"$make_sample" "$samples/count.src" "$work"
cmp "$samples/count.ptp" "$work/count.ptp" ||
  fail "samples/count.ptp is not what make-sample-tape makes of count.src"
"$make_sample" --same-sound "$samples/count.flac" "$work/count.flac" ||
  fail "samples/count.flac does not hold the sound make-sample-tape makes of count.src"

sed 's/$/\r/' "$samples/count.src" >"$work/expected.asm"
for form in flac ptp; do
  "$convert" -o "$work/$form.asm" "$samples/count.$form" 2>"$work/$form.info"
  cmp "$work/expected.asm" "$work/$form.asm" || fail "count.$form converts to: $(cat -A "$work/$form.asm")"
done
echo "sample tape: both forms give samples/count.src"
