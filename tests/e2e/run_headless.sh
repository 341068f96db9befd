#!/usr/bin/env bash
# The real game, headless: it starts, keeps presenting frames, and ends with status 0 on a close
# request (SDL turns SIGTERM into a quit event, which the host hands on as the window's close).
# SDL's dummy driver saves every presented frame as a numbered picture in the working directory,
# so the frames are counted, not guessed from how busy the processor was. Every wait is bounded
# but generous, so a loaded machine slows the test down without failing it.
#   run_headless.sh GAME ATLAS
set -uo pipefail
game=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
check_name=e2e-headless
# shellcheck source=scripts/check-lib.sh
. "$(dirname "$0")/../../scripts/check-lib.sh"
# The atlas the build made (the data folder of the build tree, which the launcher runs the game in).
atlas=$2

scratch=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$scratch"' EXIT
mkdir "$scratch/run"
# The game reads its atlas from the working directory; the saved frames land there too.
cp "$atlas" "$scratch/run/tex1.dds" || exit 1
cd "$scratch/run" || exit 1

# The number of the last frame saved so far (0 for none); the pictures are removed as they are
# counted, so the folder stays small however fast the frames come.
last=0
count_frames() {
    local f n
    for f in SDL_window*-*.bmp; do
        [ -e "$f" ] || continue
        n=${f##*-}
        n=$((10#${n%.bmp}))
        [ "$n" -gt "$last" ] && last=$n
        rm -f "$f"
    done
}

# Waits up to $2 seconds for the frame count to reach $1.
wait_for_frames() {
    local want=$1 tenths=$(($2 * 10))
    while [ "$tenths" -gt 0 ]; do
        count_frames
        [ "$last" -ge "$want" ] && return 0
        kill -0 "$pid" 2>/dev/null || die "the game ended by itself after $last frames: $(cat ../err)"
        sleep 0.1
        tenths=$((tenths - 1))
    done
    return 1
}

SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy SDL_VIDEO_DUMMY_SAVE_FRAMES=1 \
    "$game" >../out 2>../err &
pid=$!

wait_for_frames 3 12 || die "only $last frames presented within 12 s of the start"
first=$last
wait_for_frames $((first + 3)) 6 || die "the frames stopped at $last"

kill -TERM "$pid"
for _ in $(seq 80); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    die "the game did not end within 8 s of the close request"
fi
wait "$pid"
status=$?
pid=""
[ "$status" -eq 0 ] || die "exit status $status after the close request: $(cat ../err)"
[ ! -s ../err ] || die "unexpected messages: $(cat ../err)"
count_frames
pass "presented $last frames, ended with 0 on the close request"
