#!/usr/bin/env bash
# The real game on virtual X displays of 1920 x 1080 and 3840 x 2160: its window opens at scale 1
# and 3 and carries the desktop entry's name as its class; the scale-3 window shows the very
# pixels of the scale-1 one, each as a 3 x 3 block; F11 and Alt+Enter make it cover the screen,
# the picture centred on black, and the same keys again give the window back; ZT_SCALE chooses the
# scale, and a scale that does not fit is reported in one line.
#   run_window_scale.sh GAME XWD_PROBE APP_ID
set -uo pipefail
game=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
probe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
app_id=$3
here=$(cd "$(dirname "$0")" && pwd)
check_name=e2e-window-scale
# shellcheck source=scripts/check-lib.sh
. "$here/../../scripts/check-lib.sh"
cd "$(dirname "$game")" || exit 1
start_session
stop_game() {
    [ -n "$game_pid" ] && kill -TERM "$game_pid" 2>/dev/null && wait "$game_pid" 2>/dev/null
    game_pid=""
}
stop_display() {
    stop_xvfb
}

for tool in Xvfb xdotool xwininfo xprop xwd; do
    command -v "$tool" >/dev/null || die "$tool is missing (scripts/install-deps.sh installs it)"
done

# Starts a virtual display of the size $1; sets display to its name.
start_display() {
    start_xvfb "$scratch" "${1}x24" || die "no virtual display of $1"
}

# Starts the game (environment assignments as arguments) and waits for its window; sets window.
# On a loaded machine (or under an emulator) the game can now and then find a display that has
# just started not yet usable and end with the no-video message; such a start is tried again.
start_game() {
    window=""
    for attempt in 1 2 3; do
        env DISPLAY="$display" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$@" \
            timeout -s KILL 60 "$game" >"$scratch/out" 2>"$scratch/err" &
        game_pid=$!
        await_window && break
        kill -0 "$game_pid" 2>/dev/null && die "the game's window did not appear within 20 s"
        wait "$game_pid"
        game_pid=""
        { grep -qF "Direct3D の作成に失敗しました。" "$scratch/err" && [ "$attempt" -lt 3 ]; } ||
            die "the game ended before its window: $(cat "$scratch/err")"
        echo "start $attempt found the display unusable; starting again"
        sleep 1
    done
    # The window is there before its first frame (much before it under an emulator): wait until
    # the field's colour fills most of it.
    local size filled
    for _ in $(seq 600); do
        xwd -display "$display" -silent -id "$window" >"$scratch/first.xwd" 2>/dev/null &&
            size=$("$probe" "$scratch/first.xwd" size 2>/dev/null) &&
            read -r width height <<<"$size" &&
            read -r filled _ <<<"$("$probe" "$scratch/first.xwd" near 0 0 "$width" "$height" "$field" 0)" &&
            [ "$filled" -gt $((width * height / 2)) ] && return 0
        kill -0 "$game_pid" 2>/dev/null || die "the game ended before its first frame: $(cat "$scratch/err")"
        sleep 0.1
    done
    die "the game's first frame did not appear within 60 s"
}

# The window's place and size: "x y width height".
geometry() {
    xwininfo -display "$display" -id "$window" |
        awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
             /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }'
}

# Waits until the window has the geometry $1 (a window manager, or the X server, takes a moment).
expect_geometry() {
    local now=""
    for _ in $(seq 100); do
        now=$(geometry)
        [ "$now" = "$1" ] && return 0
        sleep 0.05
    done
    die "$2: the window is at $now, not $1"
}

key() { DISPLAY=$display xdotool key --window "$window" "$1"; }
probe() { "$probe" "$@" || die "xwd_probe $*"; }

# The colour of the empty field.
field=004040
# The parts of the picture that stay the same from frame to frame at the start of a game: the
# score line with its zero and the banner up to its frame count (x y w h at scale 1).
static_parts=("0 0 220 24" "0 612 260 28")

# Scale 1 on a 1080-line screen; its capture is the reference the larger window is held to.
start_display 1920x1080
start_game
expect_geometry "720 220 480 640" "on a 1920 x 1080 screen"
xwd -display "$display" -silent -id "$window" >"$scratch/scale1.xwd"
stop_game
stop_display
echo "1920 x 1080: the window is 480 x 640"

start_display 3840x2160
start_game
expect_geometry "1200 120 1440 1920" "on a 3840 x 2160 screen"
class=$(xprop -display "$display" -id "$window" WM_CLASS)
[ "$class" = "WM_CLASS(STRING) = \"$app_id\", \"$app_id\"" ] || die "the window's class: $class"
xwd -display "$display" -silent -id "$window" >"$scratch/scale3.xwd"
[ "$(probe "$scratch/scale3.xwd" blocks 3 0 0 1440 1920)" = 0 ] ||
    die "the scale-3 window is not made of 3 x 3 blocks of one colour"
for part in "${static_parts[@]}"; do
    # shellcheck disable=SC2086  # the rectangle's four numbers, split on purpose
    differing=$(probe "$scratch/scale3.xwd" enlarged "$scratch/scale1.xwd" 3 0 0 $part)
    [ "$differing" = 0 ] || die "$differing pixels of ($part) are not the scale-1 window's"
done
stop_game
echo "3840 x 2160: the window is 1440 x 1920 of class $app_id, the scale-1 pixels as 3 x 3 blocks"

# Fullscreen by either key and back, each in a game of its own so that what is captured is still
# the start of a game; the picture stays at scale 3 (1920 of 2160 lines), centred on black.
for keys in F11 alt+Return; do
    start_game
    key "$keys"
    expect_geometry "0 0 3840 2160" "after $keys"
    # The first frames at the new size.
    for _ in $(seq 100); do
        xwd -display "$display" -silent -root >"$scratch/full.xwd"
        read -r filled _ <<<"$(probe "$scratch/full.xwd" near 1200 120 1440 1920 $field 0)"
        [ "$filled" -gt $((1440 * 1920 / 2)) ] && break
        sleep 0.1
    done
    [ "$(probe "$scratch/full.xwd" blocks 3 1200 120 1440 1920)" = 0 ] ||
        die "after $keys the picture is not made of 3 x 3 blocks at 1200, 120"
    for part in "${static_parts[@]}"; do
        # shellcheck disable=SC2086  # the rectangle's four numbers, split on purpose
        differing=$(probe "$scratch/full.xwd" enlarged "$scratch/scale1.xwd" 3 1200 120 $part)
        [ "$differing" = 0 ] || die "after $keys, $differing pixels of ($part) are not the game's"
    done
    for border in "0 0 1200 2160" "2640 0 1200 2160" "1200 0 1440 120" "1200 2040 1440 120"; do
        # shellcheck disable=SC2086  # the rectangle's four numbers, split on purpose
        set -- $border
        read -r black _ <<<"$(probe "$scratch/full.xwd" near "$@" 000000 0)"
        [ "$black" = $(($3 * $4)) ] || die "after $keys the border at ($border) is not black"
    done
    key "$keys"
    expect_geometry "1200 120 1440 1920" "after $keys a second time"
    kill -0 "$game_pid" 2>/dev/null || die "the game ended: $(cat "$scratch/err")"
    [ ! -s "$scratch/err" ] || die "the game wrote to standard error: $(cat "$scratch/err")"
    stop_game
    echo "$keys: the screen covered, the picture centred at scale 3 on black, and back"
done

# ZT_SCALE: one that fits is taken; one that does not is reported and the fitted scale used.
start_game ZT_SCALE=2
expect_geometry "1440 440 960 1280" "with ZT_SCALE=2"
stop_game
start_game ZT_SCALE=4
expect_geometry "1200 120 1440 1920" "with ZT_SCALE=4"
{ [ "$(grep -c . "$scratch/err")" = 1 ] && grep -q "ZT_SCALE='4' is not" "$scratch/err"; } ||
    die "ZT_SCALE=4 was not reported in one line: $(cat "$scratch/err")"
stop_game
echo "ZT_SCALE=2 gives 960 x 1280; ZT_SCALE=4 is reported and 3 used"
pass "the window fits the screen, sharp, and goes fullscreen and back"
