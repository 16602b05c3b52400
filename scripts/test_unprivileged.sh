#!/usr/bin/env bash
# Runs the Qt-free suites (calendar, platform, recording, chart, application folder, faults) once
# more as an ordinary user, so that tests of file permissions hold on both sides: root overrides
# modes that stop their owner. As root it drops to nobody (65534); as an ordinary user the suites have
# just run as that user, and this run repeats them.
# Usage: scripts/test_unprivileged.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
suites=(kuvra_calendar_tests kuvra_platform_core_tests kuvra_local_time_tests kuvra_recording_tests
        kuvra_chart_tests kuvra_app_tests kuvra_fault_tests)
work=$(mktemp -d "${TMPDIR:-/tmp}/kuvra-unprivileged.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Sticky, as /tmp is: the program runs and copies nothing from a folder whose path another user
# could change, and the tests' folders lie under this one.
chmod 1777 "$work"
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  who="nobody (uid 65534)"
else
  as_user=()
  who="$(id -un) (uid $(id -u))"
fi
failed=()
for suite in "${suites[@]}"; do
  exe=$build/tests/$suite
  [ -x "$exe" ] || { echo "unprivileged: $suite is not built" >&2; failed+=("$suite"); continue; }
  if ! "${as_user[@]}" env HOME="$work" TMPDIR="$work" "$exe" --gtest_brief=1 \
       >"$work/$suite.out" 2>&1; then
    cat "$work/$suite.out" >&2
    failed+=("$suite")
  fi
  grep -E '^\[  (PASSED|FAILED|SKIPPED)  \] [0-9]+ test' "$work/$suite.out" |
    sed "s/^/unprivileged: $suite: /"
done
if ((${#failed[@]})); then
  echo "unprivileged: failed as $who: ${failed[*]}" >&2
  exit 1
fi
echo "unprivileged: ${#suites[@]} suites passed as $who"
