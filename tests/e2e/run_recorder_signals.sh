#!/usr/bin/env bash
# The recorder ends on SIGTERM and SIGINT in every mode, within moments of the signal: recording,
# watching, and playing unrecorded where it cannot record (no folder to record in, a folder that
# cannot be written, an empty name, a device, a name longer than a folder takes). Headless, on
# SDL's dummy driver; each signal goes to all the modes at once.
#
#   run_recorder_signals.sh RECORDER ATLAS
set -uo pipefail
recorder=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
check_name=e2e-recorder-signals
# shellcheck source=scripts/check-lib.sh
. "$(dirname "$0")/../../scripts/check-lib.sh"
start_session
pids=()
trap 'for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done; end_session' EXIT
# The program reads its atlas from the working directory.
mkdir "$scratch/run"
cp "$2" "$scratch/run/tex1.dds" || die "no atlas at $2"
cd "$scratch/run" || exit 1
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
printf 'zantoria replay 1 seed 1\n100000 -\nframes 100000\n' >"$scratch/long.zrp"
: >"$scratch/a file"
long_name=$(printf 'n%.0s' $(seq 300)).zrp

modes=(recording watching "no home" "no folder" "a file as folder" "empty name" device
    "name too long")
# Run in the background, each case becomes the recorder itself, so the signal reaches it.
start_mode() {
    case $1 in
    recording) exec "$recorder" --record "$scratch/recorded.zrp" ;;
    watching) exec "$recorder" --watch "$scratch/long.zrp" ;;
    "no home") exec env -u HOME -u XDG_DATA_HOME "$recorder" --record ;;
    "no folder") exec "$recorder" --record "$scratch/no such folder/run.zrp" ;;
    "a file as folder") exec "$recorder" --record "$scratch/a file/run.zrp" ;;
    "empty name") exec "$recorder" --record '' ;;
    device) exec "$recorder" --record /dev/null ;;
    "name too long") exec "$recorder" --record "$scratch/$long_name" ;;
    esac
}

for signal in TERM INT; do
    pids=()
    for i in "${!modes[@]}"; do
        start_mode "${modes[$i]}" >"$scratch/out$i" 2>"$scratch/err$i" &
        pids+=($!)
    done
    # A moment of play first; a signal before the window opens would close it all the same.
    sleep 2
    for i in "${!modes[@]}"; do
        kill -0 "${pids[$i]}" 2>/dev/null ||
            die "${modes[$i]}: ended before the signal: $(head -c 300 "$scratch/err$i")"
    done
    kill -"$signal" "${pids[@]}"
    # A frame or two is what it takes; the bound is for a loaded machine.
    for _ in $(seq 100); do
        alive=0
        for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && alive=1; done
        [ "$alive" = 0 ] && break
        sleep 0.1
    done
    for i in "${!modes[@]}"; do
        if kill -0 "${pids[$i]}" 2>/dev/null; then
            fail "${modes[$i]}: still running 10 s after SIG$signal"
            kill -KILL "${pids[$i]}"
        fi
        wait "${pids[$i]}"
        status=$?
        [ "$status" -eq 0 ] ||
            fail "${modes[$i]}: status $status after SIG$signal: $(head -c 300 "$scratch/err$i")"
    done
    grep -q "run recorded in $scratch/recorded.zrp" "$scratch/out0" ||
        fail "recording: no run recorded after SIG$signal: $(cat "$scratch/out0" "$scratch/err0")"
    for i in 2 3 4 5 6 7; do
        grep -q "this run is not recorded" "$scratch/err$i" ||
            fail "${modes[$i]}: not said to be unrecorded: $(head -c 300 "$scratch/err$i")"
    done
    pass "SIG$signal ended every mode"
done
pids=()
finish_checks
