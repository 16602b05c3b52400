#!/usr/bin/env bash
# The test command's own checks (scripts/test_checks.sh) on a small CTest folder: a skipped test
# is counted and its reason printed, and fails the run in CI, also when its ctest ran in a
# subshell beside the run (as the sanitized build's do); a process that a test leaves running is
# named, fails the run and is ended; the phases' times are printed.
# Usage: test_command_checks.sh SOURCE_ROOT SKIP_PROBE
#   SKIP_PROBE  a GoogleTest program whose one case calls GTEST_SKIP
set -euo pipefail
source_root=$(cd "${1:?usage: test_command_checks.sh SOURCE_ROOT SKIP_PROBE}" && pwd)
probe=$(realpath "${2:?usage: test_command_checks.sh SOURCE_ROOT SKIP_PROBE}")
work=$(mktemp -d "${TMPDIR:-/tmp}/kuvra-test-checks.XXXXXX")
# The leftover's command line is unique to this run, so that it is found and ended by it alone.
marker="9$$.5"
end_leftover() { pkill -f "^sleep $marker\$" 2>/dev/null || true; }
trap 'end_leftover; rm -rf "$work"' EXIT

mkdir "$work/tests"
cat >"$work/tests/CTestTestfile.cmake" <<CTEST
add_test(clean true)
add_test(skipper sh -c "echo 'SKIP: no widget here'; exit 77")
set_tests_properties(skipper PROPERTIES SKIP_RETURN_CODE 77)
# As gtest_discover_tests registers a case.
add_test(probe "$probe")
set_tests_properties(probe PROPERTIES SKIP_REGULAR_EXPRESSION "\\\\[  SKIPPED \\\\]")
add_test(leaver sh -c "setsid sleep $marker </dev/null >/dev/null 2>&1 & exit 0")
CTEST
# Run as the test command runs its ctest.
cat >"$work/run.sh" <<RUN
#!/usr/bin/env bash
set -euo pipefail
source "$source_root/scripts/test_checks.sh"
checks_subreaper "\$0" "\$@"
checks_begin
cd "$work/tests"
phase_begin tests
if [ "\${2:-}" = beside ]; then
  (kuvra_ctest --output-on-failure -R "\$1") &
  wait "\$!"
else
  kuvra_ctest --output-on-failure -R "\$1"
fi
phase_end tests
RUN

failures=0
# filter[ beside] | CI | exit status (!0: any failure) | a line the output must have | a line it
# must not have
cases=(
  "^clean\$||0|test: 0 skipped tests|FAIL"
  "^clean\$||0|test:   tests |unended"
  "^clean\$||0|test: no process that the run started is still running|"
  "^skipper\$||0|test: 1 skipped tests|FAIL"
  "^skipper\$||0|SKIP: no widget here|"
  "^skipper\$|1|!0|test: FAIL: in CI a skipped test is a failed test|"
  "^skipper\$ beside||0|test: 1 skipped tests|FAIL"
  "^skipper\$ beside|1|!0|test: FAIL: in CI a skipped test is a failed test|"
  "^probe\$||0|test: 1 skipped tests|FAIL"
  "^probe\$||0|the probe's reason|"
  "^probe\$|1|!0|skipped in CI, which counts as a failure: the probe's reason|(Skipped)"
  "^leaver\$||!0|sleep $marker|test: 1 skipped"
  "^leaver\$||!0|test: they were ended|"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r filter ci want_status want_line unwanted <<<"$entry"
  status=0
  # shellcheck disable=SC2086
  env CI="$ci" bash "$work/run.sh" $filter >"$work/out" 2>&1 || status=$?
  problem=""
  if [ "$want_status" = '!0' ]; then
    [ "$status" -ne 0 ] || problem="exit status 0, not a failure"
  else
    [ "$status" = "$want_status" ] || problem="exit status $status, not $want_status"
  fi
  grep -qF -- "$want_line" "$work/out" || problem="$problem; no line '$want_line'"
  if [ -n "$unwanted" ] && grep -qF -- "$unwanted" "$work/out"; then problem="$problem; a line '$unwanted'"; fi
  if pgrep -f "^sleep $marker\$" >/dev/null; then problem="$problem; the leftover still runs"; fi
  if [ -n "$problem" ]; then
    failures=$((failures + 1))
    echo "FAIL [$filter, CI=$ci]: ${problem#; }"
    sed 's/^/    /' "$work/out"
  else
    echo "ok   [$filter, CI=$ci]: $want_line"
  fi
  end_leftover
done
[ "$failures" -eq 0 ] || exit 1
