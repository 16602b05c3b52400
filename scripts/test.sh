#!/usr/bin/env bash
# Sets up (packages, configure, build) and runs every test: unit, window and desktop end-to-end.
# Usage: scripts/test.sh [ctest arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KUVRA_BUILD_DIR:-$root/build}
"$root/scripts/setup.sh" "$build"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600 "$@"
