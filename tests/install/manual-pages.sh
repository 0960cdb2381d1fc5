#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual pages are installed where man finds them, render without a
# single warning, and the command-line programs' pages document every option
# they have.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

prefix=$SCRATCH/prefix
install_into "$prefix"
export LC_ALL=C.UTF-8 MANWIDTH=80 PAGER=cat MANPAGER=cat

for name in vellmor vellmor-convert vellmor-tape; do
  page=$(man -M "$prefix/share/man" -w "$name" 2>&1) || fail "man does not find $name: $page"
  [ "$page" = "$prefix/share/man/man1/$name.1" ] || fail "man finds $name at $page"

  groff -ww -man -z "$page" 2>"$SCRATCH/groff.err" || fail "groff failed on $name.1"
  [ ! -s "$SCRATCH/groff.err" ] || fail "groff warns on $name.1: $(cat "$SCRATCH/groff.err")"

  man --warnings -l "$page" >"$SCRATCH/$name.txt" 2>"$SCRATCH/man.err" || fail "man -l failed on $name.1"
  [ ! -s "$SCRATCH/man.err" ] || fail "man warns on $name.1: $(cat "$SCRATCH/man.err")"

  # mandb reads the NAME line for whatis and apropos.
  summary=$(lexgrog "$page") || fail "$name.1 has no NAME line that mandb can read"
  [[ $summary == *"\"$name - "* ]] || fail "the NAME line of $name.1 reads: $summary"
done

# The options the page's OPTIONS section lists are exactly those that
# --help lists: none missing, none stale. Both are read from their option
# lines, left of the gap before the explanation.
options_in_tags() { sed -E -e 's/^ +//' -e 's/ {2,}.*//' | grep -oE -- '--?[A-Za-z][A-Za-z-]*' | LC_ALL=C sort -u; }
for program in vellmor-convert vellmor-tape; do
  offered=$("$prefix/bin/$program" --help | grep -E '^ +-' | options_in_tags)
  documented=$(sed -n '/^OPTIONS$/,/^[A-Z]/p' "$SCRATCH/$program.txt" | grep -E '^ {7}-' | options_in_tags)
  [ -n "$offered" ] || fail "no options found in $program --help"
  diff -u <(echo "$offered") <(echo "$documented") >"$SCRATCH/options.diff" ||
    fail "$program.1 and --help list different options (- help, + page): $(cat "$SCRATCH/options.diff")"
  grep -qF "$VERSION" "$SCRATCH/$program.txt" || fail "$program.1 does not name version $VERSION"
  echo "$program: options documented: $(echo $documented)"
done
echo "manual pages render cleanly"
