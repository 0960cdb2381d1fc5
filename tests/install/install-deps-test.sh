#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/install-deps over stand-ins for dpkg-query and apt-get: a package
# whose triggers still wait counts as installed, and so does one another
# installed package provides; another install holding the
# lock is waited for, said once; --check names what is missing and installs
# nothing. Nothing is installed for real.
# Usage: install-deps-test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$scratch/scripts/deps" "$scratch/path"
cp "$source_dir/scripts/install-deps" "$scratch/scripts/"
printf '# a list\nready  # comment\nwaiting-triggers\nabsent-one\nhalf-installed\nprovided-one\n' >"$scratch/scripts/deps/one.list"
stand_in() {  # NAME BODY
  printf '#!/usr/bin/env bash\n%s\n' "$2" >"$scratch/path/$1"
  chmod +x "$scratch/path/$1"
}
stand_in dpkg-query 'case ${@: -1} in
  -f=*Provides*) echo "ii |other-one, provided-one (= 2.0)"; echo "un |absent-one" ;;
  ready) echo -n "install ok installed" ;;
  waiting-triggers) echo -n "install ok triggers-pending" ;;
  half-installed) echo -n "install ok half-configured" ;;
  *) echo "dpkg-query: no packages found matching ${@: -1}" >&2; exit 1 ;;
esac'
# apt-get: the lock is taken for its first LOCKED_CALLS calls.
stand_in apt-get 'calls=$(($(cat "$SCRATCH/calls" 2>/dev/null || echo 0) + 1)); echo $calls >"$SCRATCH/calls"
echo "$*" >>"$SCRATCH/apt-calls"
if [ $calls -le ${LOCKED_CALLS:-0} ]; then
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (unattended-upgr)" >&2
  echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2
  exit 100
fi'
stand_in sudo 'exec "$@"'

run() {  # ARGS...: runs the copy; its status in $status, its output in out
  rm -f "$scratch/calls" "$scratch/apt-calls"
  status=0
  PATH="$scratch/path:$PATH" SCRATCH=$scratch VELLMOR_DEPS_CHECK_ONLY=${CHECK_ONLY:-0} "$scratch/scripts/install-deps" "$@" >"$scratch/out" 2>&1 || status=$?
}

# Another install holds the lock twice: waited for, said once, then installed.
LOCKED_CALLS=2 INSTALL_DEPS_LOCK_WAIT=60 run one
[ "$status" -eq 0 ] || fail "status $status: $(cat "$scratch/out")"
[ "$(grep -c 'waiting for another package install to finish (held by process 4242 (unattended-upgr))' "$scratch/out")" -eq 1 ] ||
  fail "the wait is not said exactly once: $(cat "$scratch/out")"
! grep -q 'Could not get lock' "$scratch/out" || fail "apt-get's lock errors are shown: $(cat "$scratch/out")"
[ "$(tail -n1 "$scratch/apt-calls")" = "install -y -q --no-install-recommends absent-one half-installed" ] ||
  fail "apt-get was asked: $(cat "$scratch/apt-calls")"
[ "$(wc -l <"$scratch/apt-calls")" -eq 3 ] || fail "apt-get ran $(wc -l <"$scratch/apt-calls") times"

# A lock that stays taken: it gives up with apt-get's reason, status 1.
LOCKED_CALLS=1000 INSTALL_DEPS_LOCK_WAIT=0 run one
[ "$status" -eq 1 ] || fail "status $status for a lock that stays taken"
grep -q 'Could not get lock /var/lib/dpkg/lock-frontend' "$scratch/out" || fail "no reason given: $(cat "$scratch/out")"
grep -q "gave up after waiting 0 s for the package manager's lock" "$scratch/out" || fail "no word of giving up: $(cat "$scratch/out")"
! grep -q '^update' "$scratch/apt-calls" || fail "it went on to update the package lists"

# --check, and the same asked by the environment: names what is missing, installs nothing.
for how in "--check one" "one"; do
  CHECK_ONLY=$([ "$how" = one ] && echo 1 || echo 0) run $how
  [ "$status" -eq 1 ] || fail "$how: status $status"
  [ "$(cat "$scratch/out")" = "install-deps: missing absent-one half-installed (scripts/install-deps installs them)" ] ||
    fail "$how says: $(cat "$scratch/out")"
  [ ! -e "$scratch/apt-calls" ] || fail "$how ran apt-get"
done

# --print: the packages wanted, one a line, sorted.
run --print one
[ "$(cat "$scratch/out")" = "$(printf 'absent-one\nhalf-installed\nprovided-one\nready\nwaiting-triggers')" ] ||
  fail "--print gives: $(cat "$scratch/out")"
run --print nothing-such
[ "$status" -eq 2 ] || fail "an unknown list gives status $status"
echo "install-deps: lock waited for, triggers-pending installed, --check and --print as expected"
