#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed AppStream metainfo is valid without a single remark, names
# the installed menu entry as its launchable, the MIT licence and this version.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

prefix=$SCRATCH/prefix
install_into "$prefix"
files=("$prefix"/share/metainfo/*.metainfo.xml)
[ ${#files[@]} -eq 1 ] && [ -f "${files[0]}" ] || fail "expected one metainfo file, found: ${files[*]}"
metainfo=${files[0]}

report=$(appstreamcli validate --no-net --pedantic --no-color "$metainfo" 2>&1) ||
  fail "appstreamcli refuses $(basename "$metainfo"):"$'\n'"$report"
remarks=$(grep -E '^[EWIP]: ' <<<"$report" || true)
[ -z "$remarks" ] || fail "appstreamcli remarks on $(basename "$metainfo"):"$'\n'"$remarks"

value() { sed -n "s|.*<$1[^>]*>\(.*\)</$1>.*|\1|p" "$metainfo"; }
[ "$(basename "$metainfo")" = "$(value id).metainfo.xml" ] || fail "the file is not named after its id $(value id)"
[ "$(value project_license)" = MIT ] || fail "project_license is '$(value project_license)'"
launchable=$(value launchable)
[ -f "$prefix/share/applications/$launchable" ] || fail "the launchable $launchable is not installed"
grep -qF "<release version=\"$VERSION\"" "$metainfo" || fail "no release entry for version $VERSION"
echo "metainfo $(value id) valid; launches $launchable"
