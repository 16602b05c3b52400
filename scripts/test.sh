#!/usr/bin/env bash
# Sets up (packages, configure, build) and runs every test: unit, window and desktop end-to-end,
# then the Qt-free suites once more as an ordinary user, and once more under AddressSanitizer and
# UndefinedBehaviorSanitizer (the `asan` preset, in a build folder of its own): the unit, window
# and fault suites (the window and the panes' client offscreen), and the end-to-end tests that
# run the window with its pane helper and web engine. At its end it prints how many tests were skipped (in CI, with CI set, a
# skipped test fails the run) and fails, naming them, when processes that the run started are
# still alive; it ends them.
# Usage: scripts/test.sh [ctest arguments...]   (the arguments go to the first run)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KUVRA_BUILD_DIR:-$root/build}
asan_build=${KUVRA_ASAN_BUILD_DIR:-$root/build-asan}

source "$root/scripts/test_checks.sh"
command -v python3 >/dev/null || "$root/scripts/setup.sh" "$build"
checks_subreaper "$0" "$@"
checks_begin

"$root/scripts/setup.sh" "$build"
status=0
cd "$build"
kuvra_ctest --output-on-failure -j "$(nproc)" --timeout 600 "$@" || status=$?
"$root/scripts/test_unprivileged.sh" "$build" || status=1

# The sanitizers change every object, hence a build of its own; its output is shown on failure.
echo "sanitized: building $asan_build"
mkdir -p "$asan_build"
if (cd "$root" && cmake --preset asan -B "$asan_build" &&
    cmake --build "$asan_build" -j "$(nproc)") >"$asan_build/build-output.txt" 2>&1; then
  cd "$asan_build"
  kuvra_ctest --output-on-failure -j "$(nproc)" --timeout 600 -L '^(unit|window|faults)$' || status=1
  kuvra_ctest --output-on-failure --timeout 600 -L '^e2e$' \
    -R '^e2e_(startup_chart|tray_restore|exit_question|pane_host_hidden|resize_pane|recording_failure|xfce_panel_tray)$' ||
    status=1
else
  tail -n 60 "$asan_build/build-output.txt" >&2
  echo "sanitized: the build failed" >&2
  status=1
fi
exit "$status"
