#!/bin/sh
# The fault suite's figures: runs the whole suite in one process and prints each case's line
# ("[faults] <case>: <runs> runs, <checked> records checked, <lost> records lost") and the total.
# Run it as root to include the tmpfs and dropped-privilege cases (they are skipped otherwise).
#
# usage: scripts/measure/fault_figures.sh [BUILD_DIR]
set -eu
build=$(cd "${1:-build}" && pwd)
suite="$build/tests/kuvra_fault_tests"
[ -x "$suite" ] || { echo "missing $suite: build the project first" >&2; exit 1; }
echo "date: $(date -u +%Y-%m-%d)  cores: $(nproc)  user: $(id -un)"
start=$(date +%s.%N)
"$suite" > "${TMPDIR:-/tmp}/kuvra-fault-figures.$$" 2>&1 || status=$?
end=$(date +%s.%N)
grep -E '^\[faults\]|SKIPPED|FAILED' "${TMPDIR:-/tmp}/kuvra-fault-figures.$$" | sort -u
grep -E 'tests? ran|PASSED' "${TMPDIR:-/tmp}/kuvra-fault-figures.$$" | tail -2
rm -f "${TMPDIR:-/tmp}/kuvra-fault-figures.$$"
echo "wall time: $(echo "$end - $start" | bc) s"
exit "${status:-0}"
