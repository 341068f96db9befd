#!/bin/sh
# Runs the web build's link command and fails it when Binaryen reports that a name of the
# Asyncify function lists matches no function of the module: a renamed function would else
# link with a warning and trap in the page the first time the program waits.
log=$(mktemp) || exit 1
trap 'rm -f "$log"' EXIT
"$@" 2>"$log"
status=$?
cat "$log" >&2
if grep -Eq 'Asyncify [a-z]+list contained a non-(matching pattern|existing function name)' "$log"; then
  echo "link_checked.sh: a name in the Asyncify lists of web/CMakeLists.txt names no function" >&2
  exit 1
fi
exit $status
