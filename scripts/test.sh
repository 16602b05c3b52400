#!/usr/bin/env bash
# Sets up (packages, configure, build) and runs every test: unit, window and desktop end-to-end,
# then the Qt-free suites once more as an ordinary user. At its end it prints how many tests were skipped (in CI, with CI set, a skipped test fails the
# run) and fails, naming them, when processes that the run started are still alive; it ends them.
# Usage: scripts/test.sh [ctest arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KUVRA_BUILD_DIR:-$root/build}

source "$root/scripts/test_checks.sh"
command -v python3 >/dev/null || "$root/scripts/setup.sh" "$build"
checks_subreaper "$0" "$@"
checks_begin

"$root/scripts/setup.sh" "$build"
status=0
cd "$build"
kuvra_ctest --output-on-failure -j "$(nproc)" --timeout 600 "$@" || status=$?
"$root/scripts/test_unprivileged.sh" "$build" || status=1
exit "$status"
