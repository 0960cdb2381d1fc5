#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Lintian, pedantic, finds neither an error nor a warning in the package.
# Informational tags are allowed; they are listed in the output.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

deb=$(package_file)
[ -f "$deb" ] || fail "no package at $deb: install.package-build makes it"
# --fail-on none: a non-zero status then means lintian itself failed.
report=$(lintian --pedantic --display-info --fail-on none "$deb" 2>&1) ||
  fail "lintian did not run: $report"
report=$(grep -v 'running with root privileges' <<<"$report" || true)
flaws=$(grep -E '^[EW]: ' <<<"$report" || true)
[ -z "$flaws" ] || fail "lintian finds errors or warnings:"$'\n'"$flaws"
echo "lintian --pedantic: no errors, no warnings"
informational=$(grep -vE '^[EW]: ' <<<"$report" || true)
[ -z "$informational" ] || echo "informational tags:"$'\n'"$informational"
