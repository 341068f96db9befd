#!/usr/bin/env bash
# The recorder on a virtual X display, its run interrupted as a player's can be: the display goes
# away in the middle of it, the terminal it was started from closes (SIGHUP), or the player pauses
# it with P. Every time the run played so far is written whole, replays without a desync, and the
# recorder says where it is; the lost display is still said in one line and ends the recorder
# with status 1; a pause runs no frame until it ends.
#
#   run_record_interrupted.sh RECORDER REPLAY-TOOL
set -uo pipefail
abs() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
recorder=$(abs "$1")
replay=$(abs "$2")
here=$(cd "$(dirname "$0")" && pwd)
check_name=e2e-record-interrupted
# shellcheck source=scripts/check-lib.sh
. "$here/../../scripts/check-lib.sh"
# The program reads its atlas from the working directory: the build tree's, beside the tool.
cd "$(dirname "$replay")" || exit 1
start_session

command -v xdotool >/dev/null || die "xdotool is missing (scripts/install-deps.sh installs it)"
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ZT_SCALE=1

# Starts a display and the recorder on it, recording to $1; sets game_pid and window. A start that
# finds the new display not yet usable is tried again.
start_recording() {
    for _ in 1 2 3; do
        start_xvfb "$scratch" 800x700x24 || die "no virtual display"
        DISPLAY=$display timeout -s KILL 60 "$recorder" --record "$1" \
            >"$scratch/out" 2>"$scratch/err" &
        game_pid=$!
        if await_window; then
            # Frames with keys held, so the run has something of its own to replay.
            sleep 0.5
            DISPLAY=$display xdotool keydown --window "$window" space Left
            sleep 0.6
            DISPLAY=$display xdotool keyup --window "$window" Left
            return 0
        fi
        wait "$game_pid" 2>/dev/null
        game_pid=""
        stop_xvfb
        say "no window this time ($(head -c 200 "$scratch/err")); starting again"
    done
    die "no window: $(cat "$scratch/err")"
}

finish() {
    wait "$game_pid"
    local status=$?
    game_pid=""
    return $status
}

# The run's file: said on standard output, whole, with frames of the keys, and replaying to the
# end without a desync.
check_recording() {
    local file=$1 how=$2
    grep -qF "zantoria: run recorded in $file" "$scratch/out" ||
        die "$how: the recorder did not say where the run went: $(cat "$scratch/out") $(cat "$scratch/err")"
    local frames
    frames=$(sed -n 's/^frames \([0-9]*\)$/\1/p' "$file")
    { [ -n "$frames" ] && [ "$frames" -gt 5 ]; } || die "$how: too few frames recorded: $(tail -3 "$file")"
    grep -q '^[0-9]* L*F' "$file" || die "$how: the keys held did not reach the file"
    "$replay" "$file" >/dev/null 2>"$scratch/replay.err" ||
        die "$how: the recording does not replay: $(cat "$scratch/replay.err")"
    compgen -G "$(dirname "$file")/.$(basename "$file")*" >/dev/null &&
        die "$how: a temporary file was left behind"
    pass "$how: $frames frames recorded, whole, and they replay"
}

file="$scratch/lost display.zrp"
start_recording "$file"
# The window has the ship for its icon, whatever a task bar makes of the desktop entry.
icon=$(DISPLAY=$display xprop -id "$window" _NET_WM_ICON 2>/dev/null | head -3)
grep -q "Icon (64 x 64)" <<<"$icon" || die "the window has no icon of 64 x 64: $icon"
pass "the window's icon is the ship's, 64 x 64"
stop_xvfb
finish
status=$?
[ "$status" -eq 1 ] || die "the lost display ended the recorder with status $status: $(cat "$scratch/err")"
{ [ "$(grep -c . "$scratch/err")" -eq 1 ] && grep -q "display .* went away" "$scratch/err"; } ||
    die "the lost display was not said in one line: $(cat "$scratch/err")"
check_recording "$file" "display lost"

file="$scratch/hung up.zrp"
start_recording "$file"
kill -HUP "$game_pid"
finish || die "the recorder ended with status $? after SIGHUP: $(cat "$scratch/err")"
stop_xvfb
check_recording "$file" "SIGHUP"

# Paused for two seconds in the middle: the game runs no frame meanwhile, and the run (whose file
# keeps what the game read, frame by frame) replays as played.
file="$scratch/paused.zrp"
started=$(date +%s%N)
start_recording "$file"
DISPLAY=$display xdotool key --window "$window" p
sleep 2
DISPLAY=$display xdotool key --window "$window" p
sleep 0.5
kill -TERM "$game_pid"
finish || die "the recorder ended with status $? after a pause and SIGTERM: $(cat "$scratch/err")"
took=$((($(date +%s%N) - started) / 1000000))
stop_xvfb
check_recording "$file" "paused"
frames=$(sed -n 's/^frames \([0-9]*\)$/\1/p' "$file")
# At most one frame every 30 ms while the game was not paused, which is 2 s short of its life.
[ $((frames * 30)) -le $((took - 1900)) ] ||
    die "$frames frames in $took ms with 2 s paused: the game ran frames while paused"
pass "paused: $frames frames in $took ms, none while paused"
