#!/usr/bin/env bash
# Checks the Windows zip and the exe's resources, then runs the zip's zantoria.exe under Wine in a
# virtual X display and checks what a player would see: the window and its client area, the
# field, the ship, the text lines, the shots of a held space bar, the end of the process with
# status 0 after a close request, and without Direct3D the first message box, its Japanese text
# intact on a system of another code page.
# Then it measures the game's frame pace and processor share with the resting and the spinning
# clock, side by side, and prints both.
# Usage: scripts/test-windows.sh [WINDOWS_BUILD_DIR [XWD_PROBE]]
#   (the exe and tex1.dds in WINDOWS_BUILD_DIR/bin; XWD_PROBE, the Linux tree's screenshot reader
#   from tests/windows, defaults to build/bin/xwd_probe; the frame witness frame_stamps is taken
#   from the same folder)
# A machine on which Wine itself cannot start skips the run, saying why, with status 0.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

build=${1:-build-windows}
bin=$build/bin
work=$build/wine-check
probe=${2:-build/bin/xwd_probe}
stamps_tool=$(dirname "$probe")/frame_stamps

# The field colour and the client size; the text colours (white at the lines' alphas over the
# field); the ship's blue stripe and the glow of the player's shot, as the atlas draws them.
readonly field=004040 client_w=480 client_h=640
readonly score_colour=96b0b0 banner_colour=789a9a stripe_colour=3c8cff bolt_colour=8ae4ff

check_name=test-windows
. scripts/check-lib.sh
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }

bash scripts/install-deps.sh --windows || exit 1
if [ ! -f "$bin/zantoria.exe" ] || [ ! -f "$bin/tex1.dds" ] || [ ! -x "$probe" ] ||
    [ ! -x "$stamps_tool" ]; then
    say "FAIL: $bin/zantoria.exe, $bin/tex1.dds, $probe or $stamps_tool is missing" \
        "(make windows builds them)"
    exit 1
fi
probe=$(cd "$(dirname "$probe")" && pwd)/$(basename "$probe")
stamps_tool=$(cd "$(dirname "$stamps_tool")" && pwd)/$(basename "$stamps_tool")
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)

# The exe itself: a 64-bit GUI program (no console window) that needs no DLL of the compiler's
# runtime, and d3d8.dll only through its loader.
headers=$(x86_64-w64-mingw32-objdump -p "$bin/zantoria.exe")
imports=$(sed -nE 's/^[[:space:]]*DLL Name: (.*)$/\1/p' <<<"$headers" | tr '\n' ' ')
if ! grep -q 'Magic[[:space:]]*020b' <<<"$headers"; then
    fail "zantoria.exe is not a 64-bit (PE32+) program"
elif ! grep -q 'Subsystem[[:space:]]*00000002' <<<"$headers"; then
    fail "zantoria.exe is not a GUI program: $(grep Subsystem <<<"$headers" | tail -1)"
elif grep -qiE '(^| )(lib[^ ]*|d3d8\.dll)( |$)' <<<"$imports"; then
    fail "zantoria.exe imports a runtime DLL or d3d8.dll directly: $imports"
else
    pass "zantoria.exe: PE32+ GUI program importing only $imports"
fi
# The program's clock is the build's own: winmm's timeGetTime is no import of the exe.
winmm_imports=$(awk '/DLL Name:/ { dll = tolower($NF) } dll == "winmm.dll" && NF == 3 && $1 ~ /^[0-9a-f]+$/ { print $3 }' \
    <<<"$headers" | tr '\n' ' ')
if grep -qw timeGetTime <<<"$winmm_imports"; then
    fail "zantoria.exe imports winmm's timeGetTime ($winmm_imports): the resting clock is not linked"
else
    pass "zantoria.exe takes from winmm only: $winmm_imports(its timeGetTime is the build's own)"
fi

# The release zip and the exe's resources; the game below runs from the unpacked zip, as a player
# would have it.
release=$work/release
bash scripts/check-windows-package.sh "$build" "$release" || fail "the Windows zip (see above)"

game_pid=
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installer dialogs: nothing here needs them, and no one could answer them.
export WINEDLLOVERRIDES="mscoree,mshtml=d"
# shellcheck disable=SC2317  # the exit trap calls it
cleanup() {
    [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null
    [ -d "$WINEPREFIX" ] && timeout 20 wineserver -k 2>/dev/null
    stop_xvfb
    wait 2>/dev/null
}
trap cleanup EXIT

start_xvfb "$work" 1024x768x24 || die "no virtual display for Wine"
export DISPLAY=$display
say "virtual display $DISPLAY, Wine prefix $WINEPREFIX"

# Wine's first start builds the whole prefix; give it a generous bound.
started=$(now)
timeout 600 wine wineboot -i >"$work/wineboot.log" 2>&1
boot_status=$?
[ "$boot_status" -eq 0 ] && timeout 600 wineserver -w
if [ "$boot_status" -ne 0 ]; then
    say "SKIP: Wine itself cannot start (wineboot -i ended with status $boot_status after" \
        "$(since "$started") s); its last words:"
    tail -5 "$work/wineboot.log" | sed 's/^/    /'
    exit 0
fi
say "Wine prefix made in $(since "$started") s ($(wine --version 2>/dev/null))"

# The Windows build's own unit tests: code page 932 through the system, the GDI glyph source; and
# the simulation against the golden traces under Windows' C runtime. Their scratch folders are
# made in the Wine prefix's temporary folder, inside the work folder.
for tests in windows_platform_tests windows_simulation_tests; do
    if [ ! -f "$bin/$tests.exe" ]; then
        fail "$bin/$tests.exe is missing"
        continue
    fi
    (cd "$bin" && timeout 600 wine "$tests.exe") >"$work/$tests.log" 2>&1
    status=$?
    summary=$(tr -d '\r' <"$work/$tests.log" | grep -E '^\[  (PASSED|FAILED) +\]' | tr '\n' ' ')
    if [ "$status" -eq 0 ]; then
        pass "$tests.exe under Wine: $summary"
    else
        fail "$tests.exe under Wine ended with status $status: $summary"
        tr -d '\r' <"$work/$tests.log" | grep -E -A3 'Failure|FAILED' | sed 's/^/    /'
    fi
done

# Our Windows-shaped headers against the real ones: every constant the same.
if bash scripts/check-platform-constants.sh "$work/constants" >"$work/constants.log" 2>&1; then
    pass "platform constants: $(tail -1 "$work/constants.log")"
    grep '^known differences' "$work/constants.log" | sed 's/^/    /'
else
    fail "platform constants differ from the real headers':"
    sed 's/^/    /' "$work/constants.log"
fi

shot() { xwd -root -silent >"$1"; }

# Start-up: the window appears, then its client area turns to the field.
started=$(now)
(cd "$release"/zantoria-*/ && exec wine zantoria.exe) >"$work/zantoria.log" 2>&1 &
game_pid=$!
window=
client=
for _ in $(seq 1200); do
    if ! kill -0 "$game_pid" 2>/dev/null; then break; fi
    for id in $(xdotool search --name '^Zantoria$' 2>/dev/null); do
        read -r _ _ w h <<<"$(xwininfo -id "$id" 2>/dev/null |
            awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                 /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}')"
        # A message box has the same title; the game window is the one the client fits in.
        if [ "${w:-0}" -ge "$client_w" ] && [ "${h:-0}" -ge "$client_h" ]; then
            window=$id
            break
        fi
    done
    if [ -n "$window" ]; then
        shot "$work/start.xwd"
        read -r tx ty tw th _ <<<"$("$probe" "$work/start.xwd" bbox "$field")"
        if [ "$tx" != none ] && [ "$tw" -ge "$client_w" ] && [ "$th" -ge "$client_h" ]; then
            client="$tx $ty $tw $th"
            break
        fi
    fi
    sleep 0.1
done
if [ -z "$window" ]; then
    if kill -0 "$game_pid" 2>/dev/null; then
        fail "no window titled \"Zantoria\" large enough for the client within $(since "$started") s"
    else
        wait "$game_pid"
        fail "zantoria.exe ended with status $? before its window appeared"
        game_pid=
    fi
    xdotool search --name . getwindowname %@ 2>/dev/null | sed 's/^/    window: /'
    exit 1
fi
read -r wx wy ww wh <<<"$(xwininfo -id "$window" |
    awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
         /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}')"
say "window \"Zantoria\" (X window $window) at $wx,$wy, ${ww}x$wh"
if [ -z "$client" ]; then
    fail "the field never filled a ${client_w}x$client_h area within $(since "$started") s" \
        "(field colour $field at: ${tx:-?} ${ty:-?} ${tw:-?}x${th:-?})"
    exit 1
fi
read -r cx cy cw ch <<<"$client"
say "start-up: the field shows $(since "$started") s after the launch"

# The client area is where the field is: the drawn area, whether or not Wine adds a frame.
if [ "$cw" -eq "$client_w" ] && [ "$ch" -eq "$client_h" ]; then
    pass "client area ${cw}x$ch at $cx,$cy (the field's extent in the screenshot)"
else
    fail "client area ${cw}x$ch at $cx,$cy, expected ${client_w}x$client_h"
fi
if [ "$cx" -ge "$wx" ] && [ "$cy" -ge "$wy" ] && [ $((cx + cw)) -le $((wx + ww)) ] &&
    [ $((cy + ch)) -le $((wy + wh)) ]; then
    frame=$([ "$ww" -eq "$cw" ] && [ "$wh" -eq "$ch" ] && echo "no frame of Wine's" ||
        echo "inside a frame drawn by Wine")
    pass "the client lies in the window's X area ($frame)"
else
    fail "the field at $cx,$cy ${cw}x$ch lies outside the window at $wx,$wy ${ww}x$wh"
fi

# Give the first frames a moment, then look at one.
sleep 1
shot "$work/field.xwd"
read -r teal _ <<<"$("$probe" "$work/field.xwd" near "$cx" "$cy" "$cw" "$ch" "$field" 0)"
percent=$((teal * 100 / (cw * ch)))
if [ "$percent" -ge 60 ]; then
    pass "the field: $percent% of the client is (0, 64, 64)"
else
    fail "the field: only $percent% of the client is (0, 64, 64)"
fi

# The ship starts at the centre, about 65 pixels square: a light grey hull with blue stripes (an
# untextured square, as without the atlas, has no blue).
mid_x=$((cx + cw / 2))
mid_y=$((cy + ch / 2))
centre=($((mid_x - 40)) $((mid_y - 40)) 80 80)
read -r light lx ly <<<"$("$probe" "$work/field.xwd" bright "${centre[@]}")"
read -r stripes _ <<<"$("$probe" "$work/field.xwd" near "${centre[@]}" "$stripe_colour" 24)"
if [ "$light" -ge 150 ] && [ "$stripes" -ge 30 ] && [ "$((lx - mid_x))" -ge -16 ] &&
    [ "$((lx - mid_x))" -le 16 ] && [ "$((ly - mid_y))" -ge -16 ] && [ "$((ly - mid_y))" -le 16 ]; then
    pass "the ship: $light hull and $stripes stripe pixels around the centre, the hull centred" \
        "at $((lx - cx)),$((ly - cy)) of the client"
else
    fail "the ship: $light hull and $stripes stripe pixels around the centre" \
        "$((mid_x - cx)),$((mid_y - cy)), the hull centred at $((lx - cx)),$((ly - cy))"
fi

# The text lines: the score line at the top left, the banner at the bottom, in their alphas.
read -r n sx _ sw _ <<<"$("$probe" "$work/field.xwd" near "$cx" "$cy" 240 40 "$score_colour" 14)"
if [ "$n" -ge 30 ]; then
    pass "the score line: $n text pixels from x $((sx - cx)) to $((sx - cx + sw - 1))"
else
    fail "the score line: $n text pixels at the top left"
fi
read -r n sx _ sw _ <<<"$("$probe" "$work/field.xwd" near "$cx" $((cy + ch - 30)) "$cw" 30 \
    "$banner_colour" 14)"
if [ "$n" -ge 60 ]; then
    pass "the banner line: $n text pixels from x $((sx - cx)) to $((sx - cx + sw - 1))"
else
    fail "the banner line: $n text pixels at the bottom"
fi

# A held space bar fires: the player's shots appear above the ship.
above=($((mid_x - 60)) $((cy + 40)) 120 $((ch / 2 - 80)))
read -r before _ <<<"$("$probe" "$work/field.xwd" near "${above[@]}" "$bolt_colour" 24)"
timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null
xdotool mousemove --window "$window" $((cw / 2)) $((ch - 20))
xdotool keydown space
sleep 1
shot "$work/fire.xwd"
xdotool keyup space
read -r during _ <<<"$("$probe" "$work/fire.xwd" near "${above[@]}" "$bolt_colour" 24)"
changed=$("$probe" "$work/field.xwd" diff "$work/fire.xwd" "${above[@]}")
if [ "$during" -ge $((before + 40)) ] && [ "$changed" -gt 0 ]; then
    pass "fire: shot glow above the ship went from $before to $during pixels" \
        "($changed pixels changed there)"
else
    fail "fire: shot glow above the ship $before pixels before, $during while space was held" \
        "($changed pixels changed there)"
fi

# A close request (Alt+F4, the system menu's Close) ends the process with status 0.
if ! kill -0 "$game_pid" 2>/dev/null; then
    wait "$game_pid"
    fail "zantoria.exe ended with status $? before the close request"
    game_pid=
else
    asked=$(now)
    timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key alt+F4
    for _ in $(seq 300); do
        kill -0 "$game_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$game_pid" 2>/dev/null; then
        fail "zantoria.exe still runs $(since "$asked") s after Alt+F4"
    else
        wait "$game_pid"
        status=$?
        game_pid=
        if [ "$status" -eq 0 ]; then
            pass "close: Alt+F4 ended the process with status 0 after $(since "$asked") s"
        else
            fail "close: the process ended with status $status after Alt+F4"
        fi
    fi
fi

# The frame pace and the processor share, with the resting clock and with the spinning one (as the
# game was before it rested): each plays in the virtual display for a few seconds, frame_stamps
# notes when the screen changes, and the game's process and its program thread (the process's
# first) are timed. The rest of the process is Wine's: its Direct3D worker thread waits for work by
# spinning, whatever the program does.
ticks() { awk '{ print $14 + $15 }' "$1"; }
pace_seconds=8
hz=$(getconf CLK_TCK)
# share TICKS: the share of one processor that TICKS of processor time are over the wall time.
share() { awk -v t="$1" -v hz="$hz" -v s="$wall" 'BEGIN { printf "%.1f", 100 * t / hz / s }'; }
declare -A process_share thread_share
say "pace and processor share, ${pace_seconds} s each (load average $(cut -d' ' -f1-3 /proc/loadavg))"
say "$(printf '%-6s %7s %8s %8s %8s %8s %4s %9s %8s' clock frames median p90 p99 max fps process thread)"
for clock in rest spin; do
    (cd "$release"/zantoria-*/ && ZT_CLOCK=$clock exec wine zantoria.exe) >"$work/pace-$clock.log" 2>&1 &
    game_pid=$!
    for _ in $(seq 600); do
        xdotool search --name '^Zantoria$' >/dev/null 2>&1 && break
        kill -0 "$game_pid" 2>/dev/null || break
        sleep 0.2
    done
    # Start-up is not in the figures.
    sleep 2
    if ! kill -0 "$game_pid" 2>/dev/null; then
        fail "pace: zantoria.exe with ZT_CLOCK=$clock ended before it was measured"
        game_pid=
        continue
    fi
    process_start=$(ticks "/proc/$game_pid/stat")
    thread_start=$(ticks "/proc/$game_pid/task/$game_pid/stat")
    wall_start=$(now)
    "$stamps_tool" "$pace_seconds" >"$work/pace-$clock.stamps"
    process_end=$(ticks "/proc/$game_pid/stat")
    thread_end=$(ticks "/proc/$game_pid/task/$game_pid/stat")
    wall=$(since "$wall_start")
    kill "$game_pid" 2>/dev/null
    wait "$game_pid" 2>/dev/null
    game_pid=
    process_share[$clock]=$(share $((process_end - process_start)))
    thread_share[$clock]=$(share $((thread_end - thread_start)))
    read -r frames median p90 p99 max fps <<<"$(pace_figures "$work/pace-$clock.stamps")"
    say "$(printf '%-6s %7s %8s %8s %8s %8s %4s %8s%% %7s%%' "$clock" "$frames" "$median" "$p90" \
        "$p99" "$max" "$fps" "${process_share[$clock]}" "${thread_share[$clock]}")"
    # Generous bounds: the frames keep their 30 ms with either clock, about 33 a second.
    if [ "$frames" -ge $((pace_seconds * 25)) ] && [ "$frames" -le $((pace_seconds * 36)) ] &&
        awk -v m="$median" 'BEGIN { exit !(m >= 29 && m <= 31) }'; then
        pass "pace with the $clock clock: $frames frames, median $median ms, fps $fps"
    else
        fail "pace with the $clock clock: $frames frames in $pace_seconds s, median $median ms"
    fi
done
say "(intervals in ms between frames shown; process and thread: shares of one processor)"
if [ -n "${thread_share[rest]:-}" ] && [ -n "${thread_share[spin]:-}" ]; then
    # Resting, the program's thread sleeps through most of its wait; spinning, it never does.
    if awk -v r="${thread_share[rest]}" -v s="${thread_share[spin]}" -v pr="${process_share[rest]}" \
        -v ps="${process_share[spin]}" 'BEGIN { exit !(r < 25 && 3 * r < s && pr < ps) }'; then
        pass "the resting clock: the program's thread at ${thread_share[rest]}% of a processor" \
            "(${thread_share[spin]}% spinning), the process at ${process_share[rest]}%" \
            "(${process_share[spin]}%)"
    else
        fail "the resting clock: the program's thread at ${thread_share[rest]}% of a processor" \
            "(${thread_share[spin]}% spinning), the process at ${process_share[rest]}%" \
            "(${process_share[spin]}%)"
    fi
fi

# Without Direct3D (Wine's d3d8.dll switched off) the program shows its first box, then ends with
# status 0 once the box is answered. Wine's message-box trace spells the box's text in UTF-16
# units; under a C.UTF-8 locale Wine's 8-bit code page is Windows-1252, not 932, so the Japanese
# text arrives as Japanese only when the program decodes it from code page 932 itself.
readonly box_caption=Base
readonly box_text='Direct3D \306e\4f5c\6210\306b\5931\6557\3057\307e\3057\305f\3002'
started=$(now)
(cd "$bin" && LC_ALL=C.UTF-8 WINEDEBUG=-all,trace+msgbox \
    WINEDLLOVERRIDES="$WINEDLLOVERRIDES;d3d8=d" exec wine zantoria.exe) >"$work/box.log" 2>&1 &
game_pid=$!
box=
for _ in $(seq 600); do
    kill -0 "$game_pid" 2>/dev/null || break
    box=$(xdotool search --name "^$box_caption\$" 2>/dev/null | head -1)
    [ -n "$box" ] && break
    sleep 0.1
done
traced() {
    tr -d '\r' <"$work/box.log" | sed -n 's/.*trace:msgbox:MSGBOX_OnInit L"\(.*\)"$/\1/p' | head -1
}
if [ -z "$box" ]; then
    fail "without Direct3D: no box titled \"$box_caption\" within $(since "$started") s" \
        "(the box said: \"$(traced)\")"
else
    text=
    for _ in $(seq 50); do
        text=$(traced)
        [ -n "$text" ] && break
        sleep 0.1
    done
    if [ "$text" = "$box_text" ]; then
        pass "without Direct3D: the box \"$box_caption\" reads $text on code page 1252"
    else
        fail "without Direct3D: the box \"$box_caption\" reads \"$text\", expected \"$box_text\""
    fi
    # A key pressed before the box has the focus is lost on a busy machine: press again until
    # the program has gone on past its box.
    for _ in $(seq 10); do
        kill -0 "$game_pid" 2>/dev/null || break
        timeout 5 xdotool windowfocus --sync "$box" 2>/dev/null
        xdotool key Return
        for _ in $(seq 10); do
            kill -0 "$game_pid" 2>/dev/null || break
            sleep 0.1
        done
    done
fi
for _ in $(seq 100); do
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$game_pid" 2>/dev/null; then
    fail "without Direct3D: zantoria.exe still runs after its box was answered"
else
    wait "$game_pid"
    status=$?
    game_pid=
    if [ "$status" -eq 0 ]; then
        pass "without Direct3D: the process ended with status 0 after the box"
    else
        fail "without Direct3D: the process ended with status $status"
    fi
fi

# Screenshots for a person, where the converter is at hand.
if command -v convert >/dev/null; then
    for f in start field fire; do convert "$work/$f.xwd" "$work/$f.png" 2>/dev/null; done
fi
say "screenshots in $work"
finish_checks
