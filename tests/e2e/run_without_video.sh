#!/usr/bin/env bash
# With no video device at all the Direct3D object cannot be made: the first message box, also on
# standard error, and exit status 0.
set -uo pipefail
game="$1"
check_name=e2e-no-video
# shellcheck source=scripts/check-lib.sh
. "$(dirname "$0")/../../scripts/check-lib.sh"
cd "$(dirname "$game")" || exit 1

errors=$(SDL_VIDEODRIVER=nonexistent timeout 10 "$game" 2>&1 >/dev/null)
status=$?
[ "$status" -eq 0 ] || die "exit status $status (124 is a hang): $errors"
for expected in "Direct3D の作成に失敗しました。" "Base"; do
    grep -qF "$expected" <<<"$errors" || die "standard error lacks '$expected': $errors"
done
pass "$errors"
