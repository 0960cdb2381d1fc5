#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every executable in the package is stripped and passes hardening-check:
# position independent, stack protector, fortified functions, RELRO, BIND_NOW.
#
# hardening-check finds fortification by the _chk functions it sees. When the
# compiler proved every copy and read of a program safe, it calls none, and
# the check says "only unprotected functions found" although the program was
# built with _FORTIFY_SOURCE (lintian lists that as informational only). For
# such a program the fortify check is replaced by a look at the package
# build's flags.
#
# Control-flow protection is not asked for: the linker marks a program as
# protected only when every object in it is, and the C library start files
# of Debian 12 (crt1.o, crti.o) are not, so no program built there passes.
# The build still compiles with -fcf-protection, ready for when they are.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

root=$SCRATCH/root
unpack_package "$root"
mapfile -t executables < <(elf_files_below "$root")
[ ${#executables[@]} -gt 0 ] || fail "the package holds no executable"

cxx_flags=$(sed -n 's/^CMAKE_CXX_FLAGS:STRING=//p' "$PACKAGE_BUILD_DIR/CMakeCache.txt")
for executable in "${executables[@]}"; do
  name=${executable#"$root"/}
  sections=$(readelf --section-headers --wide "$executable")
  for section in .symtab .comment .debug_info .debug_line; do
    ! grep -qF " $section " <<<"$sections" || fail "$name is not stripped: it has $section"
  done

  check=(hardening-check --nocfprotection)
  report=$("${check[@]}" --verbose "$executable" 2>&1) && continue
  [[ $report == *"Fortify Source functions: no, only unprotected functions found!"* ]] ||
    fail "hardening-check fails on $name:"$'\n'"$report"
  "${check[@]}" --nofortify "$executable" >/dev/null ||
    fail "hardening-check fails on $name:"$'\n'"$report"
  [[ " $cxx_flags " == *" -D_FORTIFY_SOURCE="[1-3]" "* ]] ||
    fail "$name calls no fortified function, and the build flags lack _FORTIFY_SOURCE: $cxx_flags"
  echo "$name: no call needs a fortify check; built with$(grep -oE ' -D_FORTIFY_SOURCE=[0-9]' <<<" $cxx_flags ")"
done
echo "stripped and hardened: ${executables[*]#"$root"/}"
