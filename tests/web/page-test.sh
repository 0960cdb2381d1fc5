#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the web page (scripts/build-web into BUILD_DIR) and runs one of the
# page's tests (TEST_JS) against it in headless Chromium, as
#   node TEST_JS SERVE_JS SITE_DIR OUTPUT_DIR ARGS...
# Usage: page-test.sh SOURCE_DIR BUILD_DIR OUTPUT_DIR TEST_JS ARGS...
set -euo pipefail
source_dir=$1 build_dir=$2 output_dir=$3 test_js=$4
shift 4
# Names what is missing instead of installing it during a test run.
VELLMOR_DEPS_CHECK_ONLY=1 "$source_dir/scripts/install-deps" web
# Each test builds into its own log; the build itself is shared.
log=$output_dir.build.log
BUILD_DIR=$build_dir "$source_dir/scripts/build-web" >"$log" 2>&1 ||
  { cat "$log" >&2; exit 1; }
rm -rf "$output_dir"
mkdir -p "$output_dir"
NODE_PATH=$source_dir/web/node_modules exec node "$source_dir/tests/web/$test_js" \
  "$source_dir/web/serve.js" "$build_dir/site" "$output_dir" "$@"
