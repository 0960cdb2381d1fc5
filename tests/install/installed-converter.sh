#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed converter runs on its own, away from the build folder, and
# turns a dump into its CR LF text.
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
