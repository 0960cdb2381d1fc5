#!/usr/bin/env bash
# scripts/package makes vellmor_<version>_amd64.deb holding the same files as
# an install into /usr, with a menu entry that points at /usr, and with
# dependencies that cover everything the shared-library scan finds.
# Usage: debian-package.sh SOURCE_DIR PACKAGE_BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source_dir=$1
package_build_dir=$2

out=$SCRATCH/out
deb=$(PACKAGE_BUILD_DIR=$package_build_dir "$source_dir/scripts/package" "$out")
[ "$deb" = "$out/vellmor_${VERSION}_amd64.deb" ] || fail "the package is $deb"
[ "$(ls "$out")" = "vellmor_${VERSION}_amd64.deb" ] || fail "scripts/package left more than the package: $(ls "$out")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vellmor ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$VERSION" ] || fail "Version is '$(field Version)'"
[ "$(field Architecture)" = amd64 ] || fail "Architecture is '$(field Architecture)'"
for name in Maintainer Description Section Priority; do
  [ -n "$(field "$name")" ] || fail "the control file has no $name"
done

# The package holds what an install into /usr holds.
root=$SCRATCH/root
dpkg-deb -x "$deb" "$root"
if ! diff -u <(expected_files | sed 's|^|usr/|') <(files_below "$root") >"$SCRATCH/diff"; then
  cat "$SCRATCH/diff" >&2
  fail "packaged files differ from the expected list (- expected, + packaged)"
fi
path=$(desktop_value "$root/usr/share/applications/vellmor.desktop" Path)
[ "$path" = /usr/share/doc/vellmor ] || fail "the packaged menu entry has Path=$path"

# Every package the scan finds for any packaged executable is a dependency.
package_names() { tr ',|' '\n\n' | sed -e 's/(.*)//' -e 's/[[:space:]]//g' -e '/^$/d' | LC_ALL=C sort -u; }
depends=$(field Depends | package_names)
mkdir -p "$SCRATCH/scan/debian"
: >"$SCRATCH/scan/debian/control"  # dpkg-shlibdeps wants one, but reads nothing from it
executables=()
while IFS= read -r -d '' candidate; do
  file --brief "$candidate" | grep -q '^ELF' && executables+=("$candidate")
done < <(find "$root" -type f -print0)
[ ${#executables[@]} -gt 0 ] || fail "the package holds no executable"
scanned=$(cd "$SCRATCH/scan" && dpkg-shlibdeps -O "${executables[@]}" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p' | package_names)
missing=$(LC_ALL=C comm -23 <(echo "$scanned") <(echo "$depends"))
[ -z "$missing" ] || fail "Depends lacks what the library scan needs: $missing"

required=(libc6 libstdc++6)
window_built && required+=(libqt6widgets6 libqt6core6 qt6-qpa-plugins)
for package in "${required[@]}"; do
  grep -qx "$package" <<<"$depends" || fail "Depends lacks $package: $(field Depends)"
done

# The packaged converter works straight out of the package.
cd "$SCRATCH"
write_micro_ade_dump tape.bin
"$root/usr/bin/vellmor-convert" --quiet -o - tape.bin >text.asm
cmp <(printf 'LDA\r\n') text.asm || fail "the packaged converter wrote: $(od -c text.asm)"
echo "package $(basename "$deb"): Depends: $(field Depends)"
