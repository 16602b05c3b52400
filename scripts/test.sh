#!/usr/bin/env bash
# Sets up (packages, configure, build) and runs every test: unit, window and desktop end-to-end,
# then the Qt-free suites once more as an ordinary user.
# Usage: scripts/test.sh [ctest arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KUVRA_BUILD_DIR:-$root/build}
"$root/scripts/setup.sh" "$build"
status=0
(cd "$build" && ctest --output-on-failure -j "$(nproc)" --timeout 600 "$@") || status=$?
"$root/scripts/test_unprivileged.sh" "$build" || status=1
exit "$status"
