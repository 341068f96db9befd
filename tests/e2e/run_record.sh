#!/usr/bin/env bash
# The recorder on a virtual X display, as a player uses it: keys pressed for a few seconds, the
# window closed; the run's file replays, and the replay tool's picture of the last recorded frame
# is the last frame the window showed, its frame-rate figure included, and the frame watching it
# keeps shown at its end. A recording ended by SIGTERM is a whole file, and a folder
# that cannot be written is said once before the window opens while the game plays on.
#
#   run_record.sh RECORDER REPLAY-TOOL XWD-PROBE CLOSE-WINDOW
set -uo pipefail
abs() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
recorder=$(abs "$1")
replay=$(abs "$2")
probe=$(abs "$3")
close_window=$(abs "$4")
here=$(cd "$(dirname "$0")" && pwd)
check_name=e2e-record
# shellcheck source=scripts/check-lib.sh
. "$here/../../scripts/check-lib.sh"
# The program reads its atlas from the working directory: the build tree's, beside the tool.
cd "$(dirname "$replay")" || exit 1
start_session

command -v xdotool >/dev/null || die "xdotool is missing (scripts/install-deps.sh installs it)"

start_xvfb "$scratch" 800x700x24 || die "no virtual display"
export DISPLAY=$display
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ZT_SCALE=1

if [ -w /dev/uinput ]; then
    say "note: /dev/uinput is writable, but this check drives the keyboard only"
else
    say "no virtual controller: /dev/uinput is not usable here, so only keys are pressed"
fi

# Starts the recorder with the arguments given; sets game_pid and window. A start that finds the
# new display not yet usable (the program's first message box, no window) is tried again.
start_recorder() {
    for _ in 1 2 3; do
        timeout -s KILL 60 "$recorder" "$@" >"$scratch/out" 2>"$scratch/err" &
        game_pid=$!
        await_window && return 0
        wait "$game_pid" 2>/dev/null
        game_pid=""
        say "no window this time ($(head -c 200 "$scratch/err")); starting again"
        sleep 1
    done
    die "no window: $(cat "$scratch/err")"
}
# The keys go in once the game has had a moment to run frames: an emulated processor starts slowly.
start_recording() {
    start_recorder --record "$1"
    sleep 1
}

press_keys() {
    for step in "space 0.6" "Left 0.4" "Up 0.3" "Right 0.5" "Down 0.2"; do
        # shellcheck disable=SC2086  # the key and the seconds it is held, split on purpose
        set -- $step
        xdotool keydown --window "$window" "$1"
        sleep "$2"
        xdotool keyup --window "$window" "$1"
    done
}

finish() {
    wait "$game_pid"
    local status=$?
    game_pid=""
    return $status
}

# The window closed: its last frame against the replay's. Stopped for the dump, the game may have
# been inside a frame it had not yet shown; then that frame is recorded too, and it is tried again.
matched=""
for attempt in 1 2 3; do
    file="$scratch/closed run.zrp"
    start_recording "$file"
    press_keys
    kill -STOP "$game_pid"
    xwd -silent -id "$window" -out "$scratch/last.xwd" || die "xwd could not dump the window"
    "$close_window" "$window" || die "could not ask the window to close"
    kill -CONT "$game_pid"
    finish || die "the recorder ended with status $? after the close: $(cat "$scratch/err")"
    grep -qF "zantoria: run recorded in $file" "$scratch/out" ||
        die "the recorder did not say where the run went: $(cat "$scratch/out")"
    frames=$(sed -n 's/^frames \([0-9]*\)$/\1/p' "$file")
    { [ -n "$frames" ] && [ "$frames" -gt 5 ]; } || die "too few frames recorded: $(tail -3 "$file")"
    grep -q '^[0-9]* [UDLR]*F' "$file" || die "no key of the run reached the file"
    "$replay" "$file" --screenshot "$frames:$scratch/last.png" \
        --screenshot "$((frames - 1)):$scratch/before.png" >"$scratch/trace" 2>"$scratch/replay.err" ||
        die "the recording does not replay: $(cat "$scratch/replay.err")"
    last=$("$probe" "$scratch/last.xwd" diffpng "$scratch/last.png") || die "no comparison"
    if [ "$last" = 0 ]; then
        matched=yes
        break
    fi
    before=$("$probe" "$scratch/last.xwd" diffpng "$scratch/before.png")
    [ "$before" = 0 ] || die "the window's last frame differs from the recorded last frame in $last pixels"
    say "attempt $attempt: stopped inside frame $frames, trying again"
done
[ -n "$matched" ] || die "the game was stopped inside a frame three times"
say "closed: $frames frames recorded; the last one replays to the window's last picture"

# Watching it: the window shows the run at the game's pace, the keys do nothing, and once the
# recording has ended its last frame stays shown, the very picture of the replay's last frame,
# until the window is closed.
start_recorder --watch "$file"
xdotool keydown --window "$window" Right 2>/dev/null
sleep "$(((frames * 30 + 1500) / 1000)).$(((frames * 30 + 1500) % 1000 / 100))"
kill -0 "$game_pid" 2>/dev/null || die "watching ended by itself: $(cat "$scratch/err")"
xdotool keyup --window "$window" Right 2>/dev/null
xwd -silent -id "$window" -out "$scratch/held.xwd" || die "xwd could not dump the window"
held=$("$probe" "$scratch/held.xwd" diffpng "$scratch/last.png") || die "no comparison"
[ "$held" = 0 ] || die "the held picture differs from the recorded last frame in $held pixels"
grep -q "its last frame stays until the window is closed" "$scratch/out" ||
    die "watching did not say how it ends: $(cat "$scratch/out")"
"$close_window" "$window" || die "could not ask the window to close"
finish || die "watching ended with status $?: $(cat "$scratch/err")"
say "watched: $frames frames, the last one held until the window was closed"

# SIGTERM in the middle of the run.
file="$scratch/terminated.zrp"
start_recording "$file"
press_keys
kill -TERM "$game_pid"
finish || die "the recorder ended with status $? after SIGTERM"
"$replay" "$file" >/dev/null 2>"$scratch/replay.err" ||
    die "the recording ended by SIGTERM does not replay: $(cat "$scratch/replay.err")"
compgen -G "$scratch/.terminated*" >/dev/null && die "a temporary file was left behind"
wanted=$(printf '%o' $((0666 & ~0$(umask))))
[ "$(stat -c %a "$file")" = "$wanted" ] || die "the recording's mode is $(stat -c %a "$file"), not $wanted"
say "SIGTERM: the recording is whole and replays"

# A folder that cannot be written: said once, before the window, and the game plays.
start_recording "$scratch/no such folder/run.zrp"
sleep 0.5
kill -0 "$game_pid" 2>/dev/null || die "the game did not play: $(cat "$scratch/err")"
{ [ "$(wc -l <"$scratch/err")" -eq 1 ] && grep -q "this run is not recorded" "$scratch/err"; } ||
    die "the failure was not said in one line: $(cat "$scratch/err")"
"$close_window" "$window"
finish || die "the unrecorded game ended with status $?"
[ "$(wc -l <"$scratch/err")" -eq 1 ] || die "the failure was said again: $(cat "$scratch/err")"
say "unwritable folder: said once, the game played"
echo "PASS"
