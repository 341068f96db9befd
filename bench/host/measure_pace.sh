#!/usr/bin/env bash
# The game's frame pace and processor share with the resting and with the spinning clock, side
# by side in one run: the game plays on a virtual X display for SECONDS (default 20) with each
# clock, a probe preloaded into it notes when each frame is shown, and the script prints the
# percentiles of the intervals between frames, the frames per second the game's own counter
# publishes from those times, the share of one processor the game used, and how long after its
# start the game showed its first frame.
# SCREEN (default 1920x1080, where the window is at scale 1) is the virtual display's size.
#   bash bench/host/measure_pace.sh [BUILD_DIR] [SECONDS] [SCREEN]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${2:-20}
screen=${3:-1920x1080}
# The game itself, run in the folder of its atlas.
game=$build/libexec/zantoria/zantoria
probe=$build/bin/present_stamps.so
for f in "$game" "$probe" "$build/bin/tex1.dds"; do
    [ -e "$f" ] || { echo "measure_pace: $f is missing: build first" >&2; exit 1; }
done
check_name=measure_pace
# shellcheck source=scripts/check-lib.sh
. "$(dirname "$0")/../../scripts/check-lib.sh"

scratch=$(mktemp -d)
game_pid=""
cleanup() {
    [ -n "$game_pid" ] && kill -KILL "$game_pid" 2>/dev/null
    stop_xvfb
    wait 2>/dev/null
    if [ -n "${KEEP:-}" ]; then echo "kept $scratch"; else rm -rf "$scratch"; fi
}
trap cleanup EXIT

start_xvfb "$scratch" "${screen}x24" >&2 || exit 1

# Processor time of a process so far, in clock ticks.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

echo "screen $screen; load average at the start: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors"
printf '%-6s %8s %8s %8s %8s %8s %6s %9s %7s\n' clock frames median p90 p99 max fps cpu first
for clock in rest spin; do
    stamps=$scratch/$clock.stamps
    launch_us=$(($(date +%s%N) / 1000))
    (cd "$build/bin" && DISPLAY=$display SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
        ZT_CLOCK=$clock ZT_PRESENT_STAMPS=$stamps LD_PRELOAD=$probe exec ./zantoria) \
        >"$scratch/$clock.out" 2>&1 &
    game_pid=$!
    # A second of play first, so start-up is not in the figures.
    sleep 1
    start_ticks=$(ticks "$game_pid")
    start_us=$(($(date +%s%N) / 1000))
    sleep "$seconds"
    end_ticks=$(ticks "$game_pid")
    end_us=$(($(date +%s%N) / 1000))
    # SDL turns the signal into a quit request: the game closes as if its window were closed.
    kill -TERM "$game_pid"
    wait "$game_pid" || { echo "measure_pace: the game failed: $(cat "$scratch/$clock.out")" >&2; exit 1; }
    game_pid=""
    cpu=$(awk -v t="$((end_ticks - start_ticks))" -v hz="$(getconf CLK_TCK)" \
        -v us="$((end_us - start_us))" 'BEGIN { printf "%.1f %%", 100 * t / hz / (us / 1e6) }')
    # The stamps of the measured stretch only.
    awk -v from="$start_us" -v to="$end_us" '$1 >= from && $1 <= to' "$stamps" >"$stamps.window"
    read -r n median p90 p99 max fps <<<"$(pace_figures "$stamps.window")"
    [ "$n" -gt 10 ] || { echo "measure_pace: only $n frames with the $clock clock" >&2; exit 1; }
    first=$(awk -v from="$launch_us" 'NR == 1 { printf "%d ms", ($1 - from) / 1000 }' "$stamps")
    printf '%-6s %8d %8s %8s %8s %8s %6s %9s %7s\n' "$clock" "$n" "$median" "$p90" "$p99" "$max" \
        "$fps" "$cpu" "$first"
done
echo "(frame intervals in ms; cpu is the game's share of one processor over ${seconds} s of play;"
echo " first is the time from the game's start to its first frame shown)"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
