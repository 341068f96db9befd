#!/usr/bin/env bash
# The program's own frames on 1, 2, 3 and 8 drawing threads: a long replay with fire held and
# swept, a screenshot every 150 frames, the same files byte for byte.
set -euo pipefail
replay=$1
input=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for n in 1 2 3 8; do
    mkdir "$scratch/$n"
    shots=()
    for f in $(seq 150 150 4500); do shots+=(--screenshot "$f:$scratch/$n/$f.png"); done
    ZT_RENDER_THREADS=$n "$replay" --seed 11 --frames 4500 --input "$input" "${shots[@]}" >/dev/null
done
[ "$(ls "$scratch/1" | wc -l)" -eq 30 ] || { echo "missing screenshots"; exit 1; }
for n in 2 3 8; do
    diff -r "$scratch/1" "$scratch/$n" || { echo "frames differ on $n threads"; exit 1; }
done
