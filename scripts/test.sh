#!/usr/bin/env bash
# Sets up (packages, configure, build) and runs every test: unit, window and desktop end-to-end,
# then the Qt-free suites once more as an ordinary user; beside them, from the start of the main
# run, a build under AddressSanitizer and UndefinedBehaviorSanitizer (the `asan` preset, in a
# build folder of its own) and its tests: the unit, window and fault suites (the window and the
# panes' client offscreen), and the end-to-end tests that run the window with its pane helper and
# web engine. Every build is made with Ninja and ccache. The desktop tests run side by side, each
# taking slots of the cores (the build's kuvra-resources.json). At its end it prints how long
# each phase took, how many tests were skipped (in CI, with CI set, a skipped test fails the run)
# and fails, naming them, when processes that the run started are still alive; it ends them.
# Usage: scripts/test.sh [ctest arguments...]   (the arguments go to the main run)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KUVRA_BUILD_DIR:-$root/build}
asan_build=${KUVRA_ASAN_BUILD_DIR:-$root/build-asan}

source "$root/scripts/test_checks.sh"
command -v python3 >/dev/null || "$root/scripts/setup.sh" "$build"
checks_subreaper "$0" "$@"
checks_begin

phase_begin setup
"$root/scripts/setup.sh" "$build"
phase_end setup
# Every build below, the ones the tests make themselves too (for Windows), configures with Ninja
# and compiles through ccache.
export CMAKE_GENERATOR=Ninja
command -v ccache >/dev/null && export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache

# The sanitized build and its tests, beside the main run. Its desktop tests take a third of the
# cores' slots, the main run the rest; its output is shown once the main run is over.
cores=$(nproc)
asan_slots=$(((cores + 2) / 3))
asan_log=$asan_build/test-output.txt
mkdir -p "$asan_build"
sanitized() {
  phase_begin sanitized-build
  echo "sanitized: building $asan_build"
  if ! (cd "$root" && cmake --preset asan -B "$asan_build" &&
    cmake --build "$asan_build" -j "$cores") >"$asan_build/build-output.txt" 2>&1; then
    tail -n 60 "$asan_build/build-output.txt"
    echo "sanitized: the build failed"
    return 1
  fi
  phase_end sanitized-build
  phase_begin sanitized-tests
  cd "$asan_build"
  resource_file "$asan_slots" >"$asan_build/kuvra-resources-sanitized.json"
  local status=0
  kuvra_ctest --output-on-failure -j "$cores" --timeout 600 -L '^(unit|window|faults)$' || status=1
  kuvra_ctest --output-on-failure -j "$cores" --timeout 600 \
    --resource-spec-file "$asan_build/kuvra-resources-sanitized.json" -L '^e2e$' \
    -R '^e2e_(startup_chart|tray_restore|exit_question|pane_host_hidden|resize_pane|recording_failure|xfce_panel_tray)$' ||
    status=1
  phase_end sanitized-tests
  return "$status"
}
(sanitized) >"$asan_log" 2>&1 &
asan_pid=$!

status=0
phase_begin tests
cd "$build"
resource_file $((cores - asan_slots)) >"$build/kuvra-resources-main.json"
kuvra_ctest --output-on-failure -j "$cores" --timeout 600 \
  --resource-spec-file "$build/kuvra-resources-main.json" "$@" || status=$?
phase_end tests
phase_begin unprivileged
"$root/scripts/test_unprivileged.sh" "$build" || status=1
phase_end unprivileged

phase_begin sanitized-wait
asan_status=0
wait "$asan_pid" || asan_status=$?
phase_end sanitized-wait
echo "--- the sanitized build and its tests ($asan_log):"
cat "$asan_log"
[ "$asan_status" -eq 0 ] || status=1
exit "$status"
