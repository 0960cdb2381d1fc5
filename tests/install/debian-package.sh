#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The package holds the same files as an install into /usr (manual pages
# compressed) plus Debian's copyright file and changelog, with a menu entry
# that points at /usr, and with dependencies that cover everything the
# shared-library scan finds.
# Usage: debian-package.sh SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source_dir=$1
deb=$(package_file)

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vellmor ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$VERSION" ] || fail "Version is '$(field Version)'"
[ "$(field Architecture)" = amd64 ] || fail "Architecture is '$(field Architecture)'"
for name in Maintainer Description Section Priority; do
  [ -n "$(field "$name")" ] || fail "the control file has no $name"
done

# The package holds what an install into /usr holds, the web page, and
# Debian's own files.
root=$SCRATCH/root
unpack_package "$root"
packaged_files() {
  { expected_files | sed -e 's|^|usr/|' -e 's|^\(usr/share/man/.*\)$|\1.gz|'
    web_files | sed -e 's|^|usr/share/vellmor/web/|'
    printf '%s\n' usr/share/doc/vellmor/copyright usr/share/doc/vellmor/changelog.gz; } | LC_ALL=C sort
}
if ! diff -u <(packaged_files) <(files_below "$root") >"$SCRATCH/diff"; then
  cat "$SCRATCH/diff" >&2
  fail "packaged files differ from the expected list (- expected, + packaged)"
fi
# The zip beside the package is the same page, in one folder named for the
# version.
zip=$(dirname "$deb")/vellmor-web-$VERSION.zip
[ -f "$zip" ] || fail "no web page zip beside the package: $zip"
python3 -m zipfile -e "$zip" "$SCRATCH/zip"
[ "$(ls "$SCRATCH/zip")" = "vellmor-web-$VERSION" ] || fail "the zip holds $(ls "$SCRATCH/zip"), not one folder vellmor-web-$VERSION"
diff -r "$SCRATCH/zip/vellmor-web-$VERSION" "$root/usr/share/vellmor/web" >"$SCRATCH/zip.diff" ||
  fail "the zip's page differs from the package's: $(cat "$SCRATCH/zip.diff")"

path=$(desktop_value "$root/usr/share/applications/vellmor.desktop" Path)
[ "$path" = /usr/share/doc/vellmor ] || fail "the packaged menu entry has Path=$path"
check_paper_tape_type "$root/usr/share"

for page in "$root"/usr/share/man/*/*.gz; do
  gzip --test "$page" || fail "${page#"$root"/} is not gzip data"
done

# The changelog's newest entry is this version, by the package's maintainer.
changelog=$SCRATCH/changelog
gzip -dc "$root/usr/share/doc/vellmor/changelog.gz" >"$changelog"
[ "$(dpkg-parsechangelog -l "$changelog" -S Version)" = "$VERSION" ] ||
  fail "the changelog's newest entry is $(dpkg-parsechangelog -l "$changelog" -S Version), not $VERSION"
[ "$(dpkg-parsechangelog -l "$changelog" -S Maintainer)" = "$(field Maintainer)" ] ||
  fail "the changelog is signed by $(dpkg-parsechangelog -l "$changelog" -S Maintainer), the package by $(field Maintainer)"

# The copyright file states MIT for every file, with the terms of LICENSE.
copyright=$root/usr/share/doc/vellmor/copyright
head -n1 "$copyright" | grep -q '^Format: .*copyright-format/1.0/$' || fail "the copyright file is not machine-readable"
grep -qx 'Files: \*' "$copyright" || fail "the copyright file has no 'Files: *' paragraph"
grep -qx 'License: MIT' "$copyright" || fail "the copyright file does not name MIT"
grep -qx 'Files: web/node_modules/fflate/\*' "$copyright" || fail "the copyright file does not name the page's fflate"
terms() { sed -n '/^Permission is hereby granted/,$p' "$source_dir/LICENSE" | sed -e 's/^$/./' -e 's/^/ /'; }
stated_terms() { awk '/^License: MIT$/ { body = ""; next } { body = body $0 "\n" } END { printf "%s", body }' "$copyright"; }
diff -u <(terms) <(stated_terms) >"$SCRATCH/terms.diff" ||
  fail "the copyright file's licence text is not that of LICENSE: $(cat "$SCRATCH/terms.diff")"

# Every package the scan finds for any packaged executable is a dependency.
package_names() { tr ',|' '\n\n' | sed -e 's/(.*)//' -e 's/[[:space:]]//g' -e '/^$/d' | LC_ALL=C sort -u; }
depends=$(field Depends | package_names)
mkdir -p "$SCRATCH/scan/debian"
: >"$SCRATCH/scan/debian/control"  # dpkg-shlibdeps wants one, but reads nothing from it
mapfile -t executables < <(elf_files_below "$root")
[ ${#executables[@]} -gt 0 ] || fail "the package holds no executable"
scanned=$(cd "$SCRATCH/scan" && dpkg-shlibdeps -O "${executables[@]}" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p' | package_names)
missing=$(LC_ALL=C comm -23 <(echo "$scanned") <(echo "$depends"))
[ -z "$missing" ] || fail "Depends lacks what the library scan needs: $missing"

required=(libc6 libstdc++6 libsndfile1 libportaudio2)
window_built && required+=(libqt6widgets6 libqt6core6 qt6-qpa-plugins sensible-utils)
for package in "${required[@]}"; do
  grep -qx "$package" <<<"$depends" || fail "Depends lacks $package: $(field Depends)"
done

# libsndfile is loaded only when a recording comes, so that a dump starts
# light: no packaged program links it (the scan above cannot see it, so
# Depends names it by hand), and the converter links no more than the C
# runtime: its C++ runtime is linked in.
for executable in "${executables[@]}"; do
  needed=$(readelf --dynamic "$executable" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  grep -q '^libsndfile' <<<"$needed" && fail "${executable#"$root"/} links libsndfile"
  if [ "$(basename "$executable")" = vellmor-convert ]; then
    extra=$(grep -vE '^(libc|libm|ld-linux[-a-z0-9_]*)\.so\.[0-9]+$' <<<"$needed" || true)
    [ -z "$extra" ] || fail "vellmor-convert links more than the C runtime: $extra"
  fi
done

# The packaged converter works straight out of the package.
cd "$SCRATCH"
write_micro_ade_dump tape.bin
"$root/usr/bin/vellmor-convert" --quiet -o - tape.bin >text.asm
cmp <(printf 'LDA\r\n') text.asm || fail "the packaged converter wrote: $(od -c text.asm)"
# ... and the packaged tape tool records it, which the converter reads back.
"$root/usr/bin/vellmor-tape" wav --quiet --hypertape 6 --address 2000 tape.bin
"$root/usr/bin/vellmor-convert" --quiet -o - tape.wav >recorded.asm
cmp <(printf 'LDA\r\n') recorded.asm || fail "the packaged programs recorded: $(od -c recorded.asm)"
echo "package $(basename "$deb"): Depends: $(field Depends)"
