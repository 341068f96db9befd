# Shell helpers the check scripts (scripts/check-*.sh, scripts/test-windows.sh) and the end-to-end
# tests (tests/e2e) share. Source it after setting check_name, the prefix of every line:
#   check_name=check-package; . scripts/check-lib.sh
# say prints a line; pass and fail print a verdict, fail counting it (finish_checks reports the
# count at the end and sets the status); die prints a failure and ends the script at once.
# shellcheck shell=bash

failures=0
say() { printf '%s\n' "${check_name:-check}: $*"; }
pass() { say "ok:   $*"; }
fail() {
    say "FAIL: $*"
    failures=$((failures + 1))
}
die() {
    say "FAIL: $*" >&2
    exit 1
}
# The last line, and the status: 1 when any check failed.
finish_checks() {
    if [ "$failures" -gt 0 ]; then
        say "$failures check(s) failed"
        exit 1
    fi
    say "all checks passed"
    exit 0
}

# start_xvfb FOLDER SCREEN: a virtual X display with one screen of SCREEN (WIDTHxHEIGHTxDEPTH),
# on a display number the server picks itself; its log and the number are kept in FOLDER. Sets
# xvfb_pid and display (":N") once the display answers a client; returns 1, with the log's end
# said, when it has not within 10 s. stop_xvfb ends it at once, as a display that goes away;
# the caller's exit trap should call it too.
xvfb_pid=""
display=""
start_xvfb() {
    local folder=$1 screen=$2
    command -v Xvfb >/dev/null || {
        say "Xvfb is missing (scripts/install-deps.sh installs it)"
        return 1
    }
    rm -f "$folder/display"
    exec 3>"$folder/display"
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp >"$folder/xvfb.log" 2>&1 &
    xvfb_pid=$!
    exec 3>&-
    for _ in $(seq 200); do
        [ -s "$folder/display" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.05
    done
    if [ ! -s "$folder/display" ]; then
        say "the virtual X display did not start: $(tail -3 "$folder/xvfb.log")"
        stop_xvfb
        return 1
    fi
    display=:$(head -1 "$folder/display")
    # The number is written when the server listens; a client may still be turned away for a
    # moment on a loaded machine, so the display is ready once it answers one.
    if command -v xwininfo >/dev/null; then
        for _ in $(seq 200); do
            xwininfo -display "$display" -root >/dev/null 2>&1 && return 0
            sleep 0.05
        done
        say "the virtual X display $display does not answer: $(tail -3 "$folder/xvfb.log")"
        stop_xvfb
        return 1
    fi
}
stop_xvfb() {
    [ -n "$xvfb_pid" ] || return 0
    kill -KILL "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
}

# await_window: waits up to 20 s for the game's window on the virtual display while the game
# (game_pid) runs; sets window to its id and returns 0, or returns 1 (window empty) once the game
# has ended or the time is up.
await_window() {
    window=""
    for _ in $(seq 400); do
        window=$(DISPLAY=$display xdotool search --name '^Zantoria$' 2>/dev/null | head -1)
        [ -n "$window" ] && return 0
        kill -0 "$game_pid" 2>/dev/null || return 1
        sleep 0.05
    done
    return 1
}

# pace_figures STAMPS: the pace of the frames whose times, in microseconds, STAMPS lists one a
# line: "frames median p90 p99 max fps", the intervals in milliseconds, fps the reading the game's
# own counter shows most often over those frames (a count published whenever 1000 ms have passed
# since the last publication). Fewer than two frames give "0 - - - - -".
pace_figures() {
    local intervals fps
    intervals=$(awk 'NR > 1 { printf "%.3f\n", ($1 - last) / 1000 } { last = $1 }' "$1" | sort -n |
        awk '{ v[NR] = $1 } END {
            if (NR == 0) { print "0 - - - -"; exit }
            split("0.5 0.9 0.99", p, " ")
            line = NR
            for (k = 1; k <= 3; k++) { i = int(NR * p[k] + 0.999999); line = line " " v[i < 1 ? 1 : i] }
            print line " " v[NR] }')
    fps=$(awk '{ t = int($1 / 1000) } NR == 1 { since = t } { count++ }
        t - since >= 1000 { seen[count]++; count = 0; since = t }
        END { for (c in seen) if (seen[c] > best) { best = seen[c]; mode = c }
              print (mode == "" ? "-" : mode) }' "$1")
    echo "$intervals $fps"
}

# start_session: for a check that runs the game on a virtual display, a scratch folder
# (scratch) and an exit trap that ends the game (game_pid) and the display, then removes the
# folder. In the sanitizer build, the leaks of the system's libraries listed beside the
# end-to-end tests are not the game's to report.
start_session() {
    scratch=$(mktemp -d)
    game_pid=""
    trap end_session EXIT
    local lib_folder
    lib_folder=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    export LSAN_OPTIONS="suppressions=$lib_folder/../tests/e2e/third_party_leaks.supp:print_suppressions=0"
}
end_session() {
    [ -n "$game_pid" ] && kill -KILL "$game_pid" 2>/dev/null
    stop_xvfb
    wait 2>/dev/null
    rm -rf "$scratch"
}
