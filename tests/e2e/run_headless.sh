#!/usr/bin/env bash
# The real game, headless: it starts, keeps running frames, and ends with status 0 on a close
# request (SDL turns SIGTERM into a quit event, which the host hands on as the window's close).
set -uo pipefail
game="$1"
cd "$(dirname "$game")"

log=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$log"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$game" >"$log/out" 2>"$log/err" &
pid=$!
sleep 1.5
kill -0 "$pid" 2>/dev/null || fail "the game ended by itself: $(cat "$log/err")"

# The frame loop spins between frames, so a running game has used most of a processor.
ticks=$(awk '{print $14 + $15}' "/proc/$pid/stat")
hz=$(getconf CLK_TCK)
[ "$ticks" -ge $((hz / 2)) ] || fail "only $ticks ticks of processor time: no frames are running"

kill -TERM "$pid"
for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    fail "the game did not end within 5 s of the close request"
fi
wait "$pid"
status=$?
pid=""
[ "$status" -eq 0 ] || fail "exit status $status after the close request: $(cat "$log/err")"
[ ! -s "$log/err" ] || fail "unexpected messages: $(cat "$log/err")"
echo "ok: ran $ticks ticks, ended with 0"
