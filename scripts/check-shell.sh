#!/usr/bin/env bash
# Runs shellcheck over the project's shell scripts: scripts/, the end-to-end tests, the pace
# measurement, the launcher and CI's own script, run from the source root so that the scripts'
# `# shellcheck source=` directives find the helpers they source. Every note is fixed, or silenced
# at its line by a directive that says why the line is right as it stands.
set -euo pipefail
cd "$(dirname "$0")/.."
files=(scripts/*.sh tests/e2e/*.sh bench/host/*.sh packaging/zantoria.in .ci/run)
if shellcheck --external-sources "${files[@]}"; then
    echo "check-shell: ${#files[@]} scripts, no notes"
else
    echo "check-shell: shellcheck has notes on the scripts above"
    exit 1
fi
