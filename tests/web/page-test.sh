#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the web page (scripts/build-web into BUILD_DIR) and runs page-test.js
# against it in headless Chromium, or in BROWSER (chromium or firefox);
# screenshots and files go to OUTPUT_DIR.
# Usage: page-test.sh SOURCE_DIR BUILD_DIR OUTPUT_DIR VELLMOR_CONVERT VELLMOR_TAPE [BROWSER]
set -euo pipefail
source_dir=$1 build_dir=$2 output_dir=$3 convert=$4 tape=$5 browser=${6:-chromium}
# Names what is missing instead of installing it during a test run.
VELLMOR_DEPS_CHECK_ONLY=1 "$source_dir/scripts/install-deps" web
BUILD_DIR=$build_dir "$source_dir/scripts/build-web" >"$build_dir.log" 2>&1 ||
  { cat "$build_dir.log" >&2; exit 1; }
rm -rf "$output_dir"
mkdir -p "$output_dir"
NODE_PATH=$source_dir/web/node_modules exec node "$source_dir/tests/web/page-test.js" \
  "$source_dir/web/serve.js" "$build_dir/site" "$output_dir" "$convert" "$tape" "$source_dir/samples" "$browser"
