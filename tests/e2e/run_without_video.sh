#!/usr/bin/env bash
# With no video device at all the Direct3D object cannot be made: the first message box, also on
# standard error, and exit status 0.
set -uo pipefail
game="$1"
cd "$(dirname "$game")"

errors=$(SDL_VIDEODRIVER=nonexistent timeout 10 "$game" 2>&1 >/dev/null)
status=$?
if [ "$status" -ne 0 ]; then
    echo "FAIL: exit status $status (124 is a hang): $errors" >&2
    exit 1
fi
for expected in "Direct3D の作成に失敗しました。" "Base"; do
    if ! grep -qF "$expected" <<<"$errors"; then
        echo "FAIL: standard error lacks '$expected': $errors" >&2
        exit 1
    fi
done
echo "ok: $errors"
