#!/usr/bin/env bash
# Rewrites the recorded golden traces with the replay tool of a build tree (default build/); when
# that is right is said in tests/replay/golden/README.md.
# Usage: scripts/golden.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

replay=${1:-build}/bin/zantoria-replay
golden=tests/replay/golden
# Each trace is written beside its file first, so a failed run leaves the recorded one as it was.
"$replay" --seed 3 --frames 500 --input "$golden/mixed_input.txt" >"$golden/mixed.tmp"
mv "$golden/mixed.tmp" "$golden/mixed_500_trace.txt"
"$replay" --seed 11 --frames 30000 --input "$golden/long_input.txt" | sha256sum | cut -c1-64 \
    >"$golden/long.tmp"
mv "$golden/long.tmp" "$golden/long_30000.sha256"
git status --short "$golden"
