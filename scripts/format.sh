#!/usr/bin/env bash
# Formats every C and C++ source of the project in place; --check only reports.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=(-i)
[ "${1:-}" = "--check" ] && mode=(--dry-run --Werror)
git ls-files -co --exclude-standard -- '*.cpp' '*.h' '*.c' | xargs -r clang-format "${mode[@]}"
