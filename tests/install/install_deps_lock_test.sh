#!/usr/bin/env bash
# scripts/install-deps.sh against a stand-in apt-get locked by another apt (the package lists for
# the update, the downloads for the install): it waits for the lock with one message and goes on
# once the lock is free, stops after its bound when the lock stays, and stops at once on any other
# failure.
# Usage: install_deps_lock_test.sh SCRIPTS/install-deps.sh
set -uo pipefail
script=$1
check_name=install-deps-lock
. "$(dirname "$0")/../../scripts/check-lib.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

mkdir "$scratch/bin"
# Every package reads as missing; sudo, when the test is not root, just runs the command.
printf '#!/bin/sh\nexit 1\n' >"$scratch/bin/dpkg-query"
printf '#!/bin/sh\nexec "$@"\n' >"$scratch/bin/sudo"
# The update fails with apt's lock message while $LOCKED_UPDATES is above the calls so far (all of
# them for "forever"), or with a network error for "network"; every call is logged.
# LOCKED: the calls of the command ("update" or "install") refused for a lock before it is free,
# "forever" for all, "network" for an update that fails otherwise. Every call is logged.
cat >"$scratch/bin/apt-get" <<'FAKE'
#!/bin/bash
case " $* " in
*" -s "*) exit 0 ;;  # the simulation that looks for removals takes no lock
esac
echo "$*" >>"$APT_LOG"
case " $* " in
*" update "*) command=update lock=/var/lib/apt/lists/lock ;;
*" install "*) command=install lock=/var/cache/apt/archives/lock ;;
esac
if [ "$LOCKED" = network ] && [ "$command" = update ]; then
    echo "E: Failed to fetch http://deb.example/dists/InRelease  Could not resolve host" >&2
    exit 100
fi
calls=$(grep -c " $command" "$APT_LOG")
if [ "$LOCKED" = forever ] || { [ "$LOCKED_COMMAND" = "$command" ] && [ "$calls" -le "$LOCKED" ]; }; then
    echo "E: Could not get lock $lock. It is held by process 4242 (apt-get)" >&2
    echo "E: Unable to lock directory ${lock%/lock}/" >&2
    exit 100
fi
exit 0
FAKE
chmod +x "$scratch/bin/"*

# Runs the script: run_case COMMAND LOCKED BOUND. Sets status, err (its standard error), seconds,
# and the counts of update and install calls.
run_case() {
    : >"$scratch/apt.log"
    local begun=$SECONDS
    APT_LOG=$scratch/apt.log LOCKED_COMMAND=$1 LOCKED=$2 INSTALL_DEPS_LOCK_TIMEOUT=$3 \
        INSTALL_DEPS_LOCK_POLL=0.1 \
        PATH="$scratch/bin:$PATH" bash "$script" >/dev/null 2>"$scratch/err"
    status=$?
    seconds=$((SECONDS - begun))
    err=$(cat "$scratch/err")
    updates=$(grep -c ' update' "$scratch/apt.log")
    installs=$(grep -c ' install -y' "$scratch/apt.log")
}

# Freed after two refusals: one message, the command tried again, then the rest.
for command in update install; do
    run_case $command 2 30
    [ "$status" -eq 0 ] || fail "$command lock freed: status $status: $err"
    [ "$(grep -c 'waiting for it (up to 30 s)' <<<"$err")" -eq 1 ] ||
        fail "$command lock freed: not one message: $err"
    expected_updates=1 expected_installs=1
    [ $command = update ] && expected_updates=3
    [ $command = install ] && expected_installs=3
    [ "$updates" -eq $expected_updates ] || fail "$command lock freed: $updates updates"
    [ "$installs" -eq $expected_installs ] || fail "$command lock freed: $installs installs"
done

# Never freed: stops after the bound, installs nothing.
run_case update forever 1
[ "$status" -eq 1 ] || fail "lock held: status $status"
grep -q 'still locked by another apt after 1 s; stopping' <<<"$err" ||
    fail "lock held: no stopping message: $err"
[ "$seconds" -le 10 ] || fail "lock held: waited $seconds s for a 1 s bound"
[ "$installs" -eq 0 ] || fail "lock held: installed all the same"

# Another failure: reported at once, no waiting.
run_case update network 30
[ "$status" -eq 1 ] || fail "network: status $status"
grep -q 'Could not resolve host' <<<"$err" || fail "network: apt's error not shown: $err"
grep -q 'waiting' <<<"$err" && fail "network: waited for a lock: $err"
[ "$updates" -eq 1 ] || fail "network: $updates updates, not 1"

[ "$failures" -eq 0 ] || exit 1
pass "install-deps waits for another apt's lock, within its bound"
