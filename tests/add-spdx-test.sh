#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/add-spdx on a small repository of its own: the line in each file
# kind's comment syntax, after a first line that must stay first, nothing else
# changed (CR LF line ends and modes included), a second run changing nothing,
# --check failing before and passing after, a file of unknown kind refused.
# Usage: add-spdx-test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
repo=$(mktemp -d)
trap 'rm -rf "$repo"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$repo/scripts" "$repo/src" "$repo/man" "$repo/fuzz/corpus"
cp "$source_dir/scripts/add-spdx" "$repo/scripts/add-spdx"
cd "$repo"
printf 'int main() {}\n' >src/main.cpp
printf '#!/usr/bin/env bash\necho hi\n' >scripts/run
chmod +x scripts/run
printf '#!/usr/bin/env python3\r\nprint(1)\r\n' >src/tool.py
printf '<?xml version="1.0"?>\n<svg/>\n' >src/icon.svg
printf '<!DOCTYPE html>\n<html></html>\n' >src/page.html
printf ".TH X 1\n" >man/x.1
printf "'\\\\\" t\n.TH Y 1\n" >man/y.1
printf 'project(X)\n' >CMakeLists.txt
printf '\x10\x00A\xC2' >fuzz/corpus/dump
printf 'notes\n' >README.md
git init -q . && git add -A

"$repo/scripts/add-spdx" --check 2>/dev/null && fail "--check passed on unmarked files"
"$repo/scripts/add-spdx" >/dev/null
expect() {  # FILE EXPECTED-BYTES
  [ "$(od -c "$1")" = "$(printf "$2" | od -c)" ] || fail "$1 reads: $(od -c "$1")"
}
expect src/main.cpp '// SPDX-License-Identifier: MIT\nint main() {}\n'
expect scripts/run '#!/usr/bin/env bash\n# SPDX-License-Identifier: MIT\necho hi\n'
expect src/tool.py '#!/usr/bin/env python3\r\n# SPDX-License-Identifier: MIT\nprint(1)\r\n'
expect src/icon.svg '<?xml version="1.0"?>\n<!-- SPDX-License-Identifier: MIT -->\n<svg/>\n'
expect src/page.html '<!DOCTYPE html>\n<!-- SPDX-License-Identifier: MIT -->\n<html></html>\n'
# roff: the comment is .\" and a preprocessor line '\" t stays first.
[ "$(cat man/x.1)" = '.\" SPDX-License-Identifier: MIT'$'\n''.TH X 1' ] || fail "man/x.1 reads: $(cat man/x.1)"
[ "$(cat man/y.1)" = "'"'\" t'$'\n''.\" SPDX-License-Identifier: MIT'$'\n''.TH Y 1' ] || fail "man/y.1 reads: $(cat man/y.1)"
expect CMakeLists.txt '# SPDX-License-Identifier: MIT\nproject(X)\n'
expect fuzz/corpus/dump '\020\000A\302'
expect README.md 'notes\n'
[ -x scripts/run ] || fail "scripts/run lost its execute bit"

git add -A
"$repo/scripts/add-spdx" >/dev/null
git diff --quiet || fail "a second run changed: $(git diff --stat)"
"$repo/scripts/add-spdx" --check || fail "--check fails after a run"

printf 'data\n' >src/table.dat
git add src/table.dat
"$repo/scripts/add-spdx" --check 2>"$repo/err" && fail "--check passed a file of unknown kind"
grep -q 'src/table.dat: a kind of file add-spdx does not know' "$repo/err" ||
  fail "the refusal reads: $(cat "$repo/err")"
echo "add-spdx marks each kind right, once"
