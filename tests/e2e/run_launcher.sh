#!/usr/bin/env bash
# The build tree's launcher on a virtual X display, as a player starts it: plain zantoria, fire
# held for a few seconds, the window closed. The run is kept in the run library under a name of
# its date and score, the score the one zantoria-replay works out from the file; the end is said
# on standard output and through notify-send (a stand-in on the PATH, a session bus named); two
# runs ended at once in the same second are both kept; --runs lists them; and without a display
# the launcher says so in one English line before the program's own message, and keeps no run.
#
#   run_launcher.sh LAUNCHER REPLAY-TOOL CLOSE-WINDOW
set -uo pipefail
abs() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
launcher=$(abs "$1")
replay=$(abs "$2")
close_window=$(abs "$3")
here=$(cd "$(dirname "$0")" && pwd)
check_name=e2e-launcher
# shellcheck source=scripts/check-lib.sh
. "$here/../../scripts/check-lib.sh"
start_session
# The names in a folder, one a line (the runs' names hold spaces, never a line end).
entries() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n'; }
other_pid=""
trap '[ -n "$other_pid" ] && kill -KILL "$other_pid" 2>/dev/null; end_session' EXIT

command -v xdotool >/dev/null || die "xdotool is missing (scripts/install-deps.sh installs it)"
start_xvfb "$scratch" 800x700x24 || die "no virtual display"
export DISPLAY=$display SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ZT_SCALE=1
export XDG_DATA_HOME=$scratch/data
library=$XDG_DATA_HOME/zantoria/replays
# A stand-in for the desktop's notify-send that notes what it was asked to say.
mkdir "$scratch/bin"
cat >"$scratch/bin/notify-send" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >"$scratch/notified.tmp" && mv "$scratch/notified.tmp" "$scratch/notified"
EOF
chmod +x "$scratch/bin/notify-send"
export PATH=$scratch/bin:$PATH DBUS_SESSION_BUS_ADDRESS=unix:path=$scratch/no-bus

# Starts the launcher from the project's root; sets game_pid and window.
# A start that finds the new display not yet usable (no window) is tried again.
start_launcher() {
    for _ in 1 2 3; do
        (cd "$here/../.." && exec timeout -s KILL 90 "$launcher") >"$scratch/out" \
            2>"$scratch/err" &
        game_pid=$!
        await_window && return 0
        wait "$game_pid" 2>/dev/null
        game_pid=""
        say "no window this time ($(head -c 200 "$scratch/err")); starting again"
        rm -rf "$library"
        sleep 1
    done
    die "no window: $(cat "$scratch/err")"
}

# Plain zantoria: a few seconds of fire, then the window closed.
start_launcher
sleep 1
xdotool keydown --window "$window" space
sleep 6
xdotool keyup --window "$window" space
"$close_window" "$window" || die "could not ask the window to close"
wait "$game_pid" || die "the launcher ended with status $?: $(cat "$scratch/err")"
game_pid=""
runs=$(entries "$library")
[ "$(printf '%s\n' "$runs" | wc -l)" -eq 1 ] || die "not one run in the library: $runs"
case "$runs" in
    20[0-9][0-9]-[01][0-9]-[0-3][0-9]T[0-2][0-9]-[0-5][0-9]-[0-6][0-9]\ score\ *.zrp) ;;
    *) die "the run's name is not its date and score: $runs" ;;
esac
named=${runs#* score }
named=${named%.zrp}
traced=$("$replay" "$library/$runs" | awk '/^F / { score = $4 } END { print score * 10 }')
[ "$named" = "$traced" ] || die "the name says score $named, the replay tool $traced"
[ "$named" -gt 0 ] || say "note: the run scored nothing, so the score only checks as 0"
grep -qxF "zantoria: score $named (the best so far)" "$scratch/out" ||
    die "the end of the run was not said: $(cat "$scratch/out")"
grep -qxF "zantoria: run recorded in $library/$runs" "$scratch/out" ||
    die "where the run went was not said: $(cat "$scratch/out")"
for _ in $(seq 100); do
    [ -f "$scratch/notified" ] && break
    sleep 0.05
done
grep -qF "Zantoria: score $named (the best so far)" "$scratch/notified" 2>/dev/null ||
    die "no notification of the run's end: $(cat "$scratch/notified" 2>&1)"
say "plain zantoria: the run kept as '$runs', score $named as the replay tool computes it, said and notified"

# Two runs ended in the same second with the same score: both kept. They are started in the same
# second so that they share the name their start gives; a start that crosses a second is tried again.
for attempt in 1 2 3; do
    rm -rf "$library"
    mkdir -p "$library"
    (cd "$here/../.." && exec timeout -s KILL 90 "$launcher") >"$scratch/out1" 2>"$scratch/err1" &
    first_pid=$!
    (cd "$here/../.." && exec timeout -s KILL 90 "$launcher") >"$scratch/out2" 2>"$scratch/err2" &
    other_pid=$!
    sleep 2
    kill -TERM "$first_pid" "$other_pid"
    wait "$first_pid" || die "the first launcher ended with status $?: $(cat "$scratch/err1")"
    wait "$other_pid" || die "the second launcher ended with status $?: $(cat "$scratch/err2")"
    other_pid=""
    [ "$(entries "$library" | wc -l)" -eq 2 ] || die "not both runs kept: $(entries "$library")"
    if entries "$library" | grep -q ' score 0-2\.zrp$'; then
        say "two runs of one second and one score: both kept ($(entries "$library" | tr '\n' ';'))"
        break
    fi
    [ "$attempt" -lt 3 ] || die "the two runs never started in the same second: $(entries "$library")"
done

# The library's listing: both runs, one of them the best.
listing=$("$launcher" --runs) || die "--runs ended with status $?"
{ [ "$(printf '%s\n' "$listing" | grep -c ' score 0\(-2\)\?\.zrp$')" -eq 2 ] &&
    [ "$(printf '%s\n' "$listing" | grep -c '^\* ')" -eq 1 ]; } ||
    die "the listing is not the two runs with one best: $listing"
say "--runs lists both, one marked the best"

# No display: one English line first, then the program's own message, and its status 0.
errors=$(cd "$here/../.." && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER \
    XDG_RUNTIME_DIR="$scratch" timeout 20 "$launcher" --no-record 2>&1 >/dev/null)
status=$?
[ "$status" -eq 0 ] || die "without a display the launcher ended with status $status: $errors"
first=$(printf '%s\n' "$errors" | grep -v '^error: XDG_RUNTIME_DIR' | head -1)
[ "$first" = "zantoria: no display to open the game's window on (neither DISPLAY nor WAYLAND_DISPLAY is set)" ] ||
    die "the first line without a display is not the launcher's: $errors"
[ "$(printf '%s\n' "$errors" | wc -l)" -le 3 ] || die "more than a few lines: $errors"
kept=$(entries "$library" | wc -l)
(cd "$here/../.." && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$scratch" \
    timeout 20 "$launcher" >/dev/null 2>&1) || die "without a display plain zantoria ended with status $?"
[ "$(entries "$library" | wc -l)" -eq "$kept" ] || die "a game without a frame was kept: $(entries "$library")"
say "no display: said in one line before the program's message, and no empty run kept"
echo "PASS"
