#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# vellmor-convert loads libsndfile only for a recording: a dump and a paper
# tape convert without it (the dynamic loader's own trace shows what each run
# loads), and without the library a recording fails with a message naming
# it, while dumps and paper tapes still convert.
# Usage: light-start.sh SOURCE_DIR VELLMOR_CONVERT
set -euo pipefail
samples=$1/samples
convert=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# A Micro Ade dump of the line "LDA".
printf '\x0d\x00\x0a\x4c\x44\x41\x0d\x00\x14\x40' >"$work/tape.bin"
cp "$samples/count.ptp" "$samples/count.flac" "$work/"

loaded_libraries() {  # FILE: the shared objects a conversion of FILE opens
  LD_DEBUG=files "$convert" --quiet -o /dev/null "$work/$1" 2>&1 >/dev/null |
    sed -n 's/.*file=\([^ ]*\) \[0\];  \(needed\|dynamically loaded\).*/\1/p' | sort -u
}
for tape in tape.bin count.ptp; do
  loaded=$(loaded_libraries "$tape")
  [ -n "$loaded" ] || fail "the loader's trace shows nothing for $tape"
  ! grep -q sndfile <<<"$loaded" || fail "converting $tape loads libsndfile: $(echo $loaded)"
done
grep -q '^libsndfile.so.1$' <<<"$(loaded_libraries count.flac)" ||
  fail "the trace does not show libsndfile loaded for a recording: $(loaded_libraries count.flac)"

# Without the library: a private mount namespace hides it (root only).
library=$(realpath "$(ldconfig -p | sed -n 's/^[[:space:]]*libsndfile.so.1 (libc6,x86-64) => //p' | head -n1)")
[ -f "$library" ] || fail "libsndfile.so.1 is not installed"
if ! unshare -m true 2>/dev/null; then
  echo "skipped the part without libsndfile: no private mount namespace here"
  exit 0
fi
cat >"$work/without.sh" <<END
set -e
mount --bind /dev/null "$library"
cd "$work"
"$convert" -o bin.asm tape.bin 2>bin.info
"$convert" -o ptp.asm count.ptp 2>ptp.info
status=0
"$convert" -o flac.asm count.flac 2>flac.info || status=\$?
echo \$status >flac.status
END
unshare -m bash "$work/without.sh" || fail "a dump or a paper tape did not convert without libsndfile"
cmp <(printf 'LDA\r\n') "$work/bin.asm" || fail "the dump converted to $(od -c "$work/bin.asm")"
cmp <(sed 's/$/\r/' "$samples/count.src") "$work/ptp.asm" || fail "the paper tape converted wrongly"
[ "$(cat "$work/flac.status")" = 1 ] || fail "a recording without libsndfile ended with status $(cat "$work/flac.status")"
grep -qx "vellmor-convert: count.flac: Cannot load the sound file library libsndfile.so.1 (.*)" \
  "$work/flac.info" || fail "a recording without libsndfile says: $(cat "$work/flac.info")"
[ ! -e "$work/flac.asm" ] || fail "a recording without libsndfile left flac.asm behind"
echo "light start: $(cat "$work/flac.info")"
