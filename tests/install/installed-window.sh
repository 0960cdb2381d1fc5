#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Started as the installed menu entry starts it (its Exec, in its Path), the
# installed window opens, and Help hands the browser a page that is there.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
window_built || { echo "no window in this build"; exit 77; }

prefix=$SCRATCH/prefix
install_into "$prefix"
entry=$prefix/share/applications/vellmor.desktop
exec_line=$(desktop_value "$entry" Exec)
program=$prefix/bin/${exec_line%% *}
[ -x "$program" ] || fail "the entry's program $program is not installed"

E2E_START_DIR=$(desktop_value "$entry" Path) E2E_EXPECT_PAGE=1 \
  bash "$HERE/../e2e/window_e2e.sh" "$program" help
