#!/usr/bin/env bash
# The real game on a virtual X display that is killed while the game starts and while it runs.
# Whenever the display goes, the game ends by itself, never by a signal and never hanging: either
# the display was gone before the game could use it (the first message box on standard error and
# status 0, as with no display at all), or the game says in one line that the display went away
# and ends with a non-zero status. The kill delays are spread over the start-up; the last kill
# waits for the game's window, so the running case is always among them.
set -uo pipefail
game=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
check_name=e2e-display-lost
# shellcheck source=scripts/check-lib.sh
. "$here/../../scripts/check-lib.sh"
cd "$(dirname "$game")" || exit 1
start_session

# Starts a virtual display; sets display to its name.
start_display() {
    start_xvfb "$scratch" 800x700x24 || die "no virtual display"
}

window_up() {
    xwininfo -display "$display" -root -tree 2>/dev/null | grep -q '"Zantoria"'
}

start_game() {
    DISPLAY=$display SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
        timeout -s KILL 30 "$game" >"$scratch/out" 2>"$scratch/err" &
    game_pid=$!
}

stop_display() {
    stop_xvfb
}

# One run: the display is killed after $1 seconds, or once the window is up for "window".
run_case() {
    local delay=$1 when="$1 s"
    [ "$delay" = window ] && when="the window was up"
    start_display
    start_game
    if [ "$delay" = window ]; then
        # On a loaded machine (or under an emulator) the game can now and then find a display
        # that has just started not yet usable and end with the no-video message; such a start
        # is tried again, a window that never comes is still a failure.
        for attempt in 1 2 3; do
            for _ in $(seq 400); do
                window_up && break
                kill -0 "$game_pid" 2>/dev/null || break
                sleep 0.05
            done
            window_up && break
            if kill -0 "$game_pid" 2>/dev/null || [ "$attempt" -eq 3 ] ||
                ! grep -qF "Direct3D の作成に失敗しました。" "$scratch/err"; then
                die "the game's window did not appear within 20 s: $(cat "$scratch/err")"
            fi
            wait "$game_pid"
            echo "start $attempt found the display unusable; starting again"
            stop_display
            start_display
            start_game
        done
    else
        sleep "$delay"
    fi
    stop_display
    wait "$game_pid"
    local status=$?
    game_pid=""
    local err lines
    err=$(cat "$scratch/err")
    lines=$(grep -c . "$scratch/err")
    if [ "$status" -ge 124 ]; then
        die "killed after $when: the game ended with status $status (a signal or a hang): $err"
    elif [ "$status" -eq 0 ]; then
        [ "$delay" != window ] || die "killed after $when: status 0: $err"
        grep -qF "Direct3D の作成に失敗しました。" <<<"$err" ||
            die "killed after $when: status 0 without the first message: $err"
        echo "killed after $when: gone before use, the first message and status 0"
    else
        { [ "$lines" -eq 1 ] && grep -q "display .* went away" <<<"$err"; } ||
            die "killed after $when: status $status with $lines lines instead of one: $err"
        echo "killed after $when: status $status, \"$err\""
    fi
}

for delay in 0.02 0.05 0.1 0.2 0.4 window; do
    run_case "$delay"
done
pass "every lost display ended the game in one line, never by a signal"
