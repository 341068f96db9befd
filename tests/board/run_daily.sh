#!/usr/bin/env bash
# zantoria-board --daily against a real server, in the recorder's window on a virtual X display.
#
#   run_daily.sh DAILY-TESTS
set -uo pipefail
tests=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
check_name=e2e-daily
. "$here/../../scripts/check-lib.sh"
start_session
command -v xdotool >/dev/null || die "xdotool is missing (scripts/install-deps.sh installs it)"
start_xvfb "$scratch" 800x700x24 || die "no virtual display"
export DISPLAY=$display
"$tests"
