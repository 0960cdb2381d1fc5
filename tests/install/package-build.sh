#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/package makes exactly one package, vellmor_<version>_amd64.deb, and
# the web page's vellmor-web-<version>.zip in the folder it is given; the
# package tests that follow read them from there.
# Usage: package-build.sh SOURCE_DIR PACKAGE_BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source_dir=$1
package_build_dir=$2

out=$package_build_dir/out
rm -rf "$out"
made=$(PACKAGE_BUILD_DIR=$package_build_dir "$source_dir/scripts/package" "$out")
expected="$out/vellmor_${VERSION}_amd64.deb"$'\n'"$out/vellmor-web-$VERSION.zip"
[ "$made" = "$expected" ] || fail "scripts/package made: $made"
[ "$(LC_ALL=C ls "$out" | tr '\n' ' ')" = "vellmor-web-$VERSION.zip vellmor_${VERSION}_amd64.deb " ] ||
  fail "scripts/package left more than the package and the zip: $(ls "$out")"
echo "built $made"
