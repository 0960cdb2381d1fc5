#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed converter and tape tool run on their own, away from the build
# folder: a dump becomes its CR LF text, and a paper tape of it the same text.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

prefix=$SCRATCH/prefix
install_into "$prefix"
work=$SCRATCH/work
mkdir "$work"
cd "$work"

# A bare environment: only the installed program and the system on PATH.
run() { env -i PATH="$prefix/bin:/usr/bin:/bin" "$@"; }

[ "$(run sh -c 'command -v vellmor-convert')" = "$prefix/bin/vellmor-convert" ] ||
  fail "PATH does not lead to the installed vellmor-convert"
libraries=$(ldd "$prefix/bin/vellmor-convert") || fail "ldd cannot read the installed converter"
[[ $libraries != *"not found"* ]] || fail "the installed converter misses a library: $libraries"

version=$(run vellmor-convert --version)
[ "$version" = "vellmor-convert $VERSION" ] || fail "--version says '$version'"

write_micro_ade_dump tape.bin
run vellmor-convert tape.bin 2>info.txt || fail "conversion failed: $(cat info.txt)"
cmp <(printf 'LDA\r\n') tape.asm || fail "tape.asm is not the dump's text: $(od -c tape.asm)"
[ "$(cat info.txt)" = "Tape file  tape.bin, Size =10 is a Micro Ade text file" ] ||
  fail "the information line reads: $(cat info.txt)"
echo "installed converter converts a Micro Ade dump"

# The installed tape tool: the dump punched as a paper tape, which the
# converter then reads like the dump itself.
[ "$(run vellmor-tape --version)" = "vellmor-tape $VERSION" ] || fail "vellmor-tape --version fails"
run vellmor-tape ptp -q --address 0200 -o tape.ptp tape.bin 2>err.txt ||
  fail "vellmor-tape ptp failed: $(cat err.txt)"
run vellmor-convert -q -o - tape.ptp >from-tape.asm 2>err.txt || fail "converting the paper tape failed: $(cat err.txt)"
cmp <(printf 'LDA\r\n') from-tape.asm || fail "the paper tape's text differs: $(od -c from-tape.asm)"
echo "installed tape tool punches a paper tape the converter reads"
