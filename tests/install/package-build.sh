#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/package makes exactly one package, vellmor_<version>_amd64.deb, in
# the folder it is given; the package tests that follow read it from there.
# Usage: package-build.sh SOURCE_DIR PACKAGE_BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source_dir=$1
package_build_dir=$2

out=$package_build_dir/out
rm -rf "$out"
deb=$(PACKAGE_BUILD_DIR=$package_build_dir "$source_dir/scripts/package" "$out")
[ "$deb" = "$out/vellmor_${VERSION}_amd64.deb" ] || fail "the package is $deb"
[ "$(ls "$out")" = "vellmor_${VERSION}_amd64.deb" ] || fail "scripts/package left more than the package: $(ls "$out")"
echo "built $deb"
