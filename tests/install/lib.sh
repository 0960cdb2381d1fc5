# SPDX-License-Identifier: MIT
# Shared by the install tests: sourced, never run on its own.
# Every test gets: BUILD_DIR (the build folder), WINDOW_BUILT (1 when the
# vellmor target exists, else 0), and the folder of these files as HERE.

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
: "${BUILD_DIR:?BUILD_DIR must name the build folder}"
: "${WINDOW_BUILT:?WINDOW_BUILT must be 1 or 0}"
VERSION=1.3.0.5

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A fresh folder that disappears with the test.
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT

# Installs the build into PREFIX, as a user or a distribution would.
install_into() {
  local prefix=$1
  cmake --install "$BUILD_DIR" --prefix "$prefix" >"$SCRATCH/install.log" 2>&1 ||
    { cat "$SCRATCH/install.log" >&2; fail "cmake --install into $prefix failed"; }
}

# The paths an install must produce, relative to its prefix, sorted.
expected_files() {
  local lists=("$HERE/installed-files.txt")
  [ "$WINDOW_BUILT" = 1 ] && lists+=("$HERE/installed-files-window.txt")
  sed -e '/^#/d' -e '/^$/d' "${lists[@]}" | LC_ALL=C sort
}

# The files of the web page the package ships, relative to its folder.
web_files() {
  sed -e '/^#/d' -e '/^$/d' "$HERE/packaged-web-files.txt" | LC_ALL=C sort
}

# Every file and link below ROOT, relative to it, sorted.
files_below() {
  (cd "$1" && find . \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort)
}

# The value of KEY in a desktop entry's [Desktop Entry] group.
desktop_value() {
  local entry=$1 key=$2
  sed -n '/^\[Desktop Entry\]/,/^\[/{s/^'"$key"'=//p}' "$entry"
}

# A Micro Ade dump of one source line, "LDA": mark 0x0D, two skipped bytes,
# the text, 0x0D, two skipped bytes, then "@" ending the text.
write_micro_ade_dump() {
  printf '\x0d\x00\x0a\x4c\x44\x41\x0d\x00\x14\x40' >"$1"
}

# Only the window's sub-checks use this, so a build without it stays green.
window_built() {
  [ "$WINDOW_BUILT" = 1 ]
}

# The package install.package-build made (a test fixture: the package tests
# run after it). PACKAGE_BUILD_DIR is its build folder.
package_file() {
  echo "${PACKAGE_BUILD_DIR:?PACKAGE_BUILD_DIR must name the package build folder}/out/vellmor_${VERSION}_amd64.deb"
}

# Unpacks the package into ROOT, failing clearly when it was not made.
unpack_package() {
  local deb
  deb=$(package_file)
  [ -f "$deb" ] || fail "no package at $deb: install.package-build makes it"
  dpkg-deb -x "$deb" "$1"
}

# The ELF files below ROOT, one a line.
elf_files_below() {
  local candidate
  while IFS= read -r -d '' candidate; do
    [[ $(file --brief "$candidate") == ELF* ]] && echo "$candidate"
  done < <(find "$1" -type f -print0)
}

# SHARE (an installed share/ folder) makes a desktop see a *.ptp file as a
# paper tape and offer the menu entry for it, as a file manager asks: the MIME
# and desktop databases are built there as the system's triggers would, and
# xdg-mime is asked as under a GNOME session (through gio, which reads the
# shared-mime-info database; its generic way asks file(1), which knows no
# paper tapes).
check_paper_tape_type() {
  local share=$1 home=$SCRATCH/mime-home tape=$SCRATCH/tape.ptp errors type default
  # With SHARE searched, as on the system, or the tool warns that it is not.
  errors=$(XDG_DATA_DIRS="$share:/usr/share" update-mime-database "$share/mime" 2>&1) ||
    fail "update-mime-database failed: $errors"
  [ -z "$errors" ] || fail "update-mime-database complains: $errors"
  errors=$(update-desktop-database "$share/applications" 2>&1) ||
    fail "update-desktop-database failed: $errors"
  [ -z "$errors" ] || fail "update-desktop-database complains: $errors"
  mkdir -p "$home/config" "$home/data"
  printf ';0100000001\r\n' >"$tape"
  ask() {
    env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
      XDG_DATA_DIRS="$share:/usr/share" XDG_CURRENT_DESKTOP=GNOME xdg-mime query "$@"
  }
  type=$(ask filetype "$tape") || fail "xdg-mime could not tell the type of a .ptp file"
  [ "$type" = application/x-kim1-paper-tape ] || fail "a .ptp file has the type '$type'"
  default=$(ask default "$type") || fail "xdg-mime knows no program for $type"
  [ "$default" = vellmor.desktop ] || fail "$type opens with '$default', not vellmor.desktop"
}
