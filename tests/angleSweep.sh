#!/usr/bin/env bash
# The long check of the angle functions against MPFR (tests/angleSweep.cpp):
# builds angleSweep in the given build folder (default build) and runs it on
# the given number of arguments per function (default 2,000,000), in two
# processes with different seeds. Exits non-zero on any mismatch.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
count=${2:-2000000}
cmake --build "$build" --target angleSweep >/dev/null
half=$(((count + 1) / 2))
"$build/tests/angleSweep" "$half" 1 >"$build/angleSweep.1.log" &
first=$!
"$build/tests/angleSweep" "$half" 2 >"$build/angleSweep.2.log" &
second=$!
status=0
wait "$first" || status=1
wait "$second" || status=1
cat "$build/angleSweep.1.log" "$build/angleSweep.2.log"
exit "$status"
