# shellcheck shell=bash
# The checks of the test command, sourced by scripts/test.sh (and by the test of these checks):
#   checks_subreaper SCRIPT ARGS...  re-runs SCRIPT as the subreaper of everything it starts
#   checks_begin                     at the end: counts the skipped tests (in CI, with CI set, a
#                                    skipped test fails the run) and fails, naming them, when
#                                    processes that the run started are still alive; ends them
#   kuvra_ctest ARGS...              one ctest run whose skipped tests are counted (also when
#                                    run in a subshell beside the others)
#   phase_begin NAME / phase_end NAME   the times of a phase, printed in a table at the end
#   resource_file SLOTS              prints a ctest resource file with SLOTS slots of "desktop"

# A subreaper is handed every process whose parent ends instead of init, so every process left
# at the end is found among its descendants.
checks_subreaper() {
  [ "${KUVRA_TEST_REAPER:-}" != "$$" ] || return 0
  exec env KUVRA_TEST_REAPER=$$ python3 -c '
import ctypes, os, sys
PR_SET_CHILD_SUBREAPER = 36
if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
    sys.exit("test: cannot become the subreaper of the run: " + os.strerror(ctypes.get_errno()))
os.execvp(sys.argv[1], sys.argv[1:])' bash "$@"
}

# Libraries' helper services that would otherwise start on their own and outlive a test.
export NO_AT_BRIDGE=1 GTK_USE_PORTAL=0 GIO_USE_VFS=local GVFS_DISABLE_FUSE=1

# The logs of every ctest run and the phases' times, in one folder that the runs beside each
# other share.
checks_dir=
checks_folder() {
  [ -n "$checks_dir" ] || checks_dir=$(mktemp -d "${TMPDIR:-/tmp}/kuvra-test-run.XXXXXX")
}

# kuvra_ctest ARGS...: one ctest run; its log is kept so that its skipped tests are counted.
kuvra_ctest() {
  checks_folder
  local log
  log=$(mktemp "$checks_dir/ctest.XXXXXX")
  local status=0
  ctest "$@" 2>&1 | tee "$log" || status=$?
  [ -f Testing/Temporary/LastTest.log ] && cp Testing/Temporary/LastTest.log "$log.last"
  return "$status"
}

# A phase's start and end, in seconds since the epoch; the table is printed at the end.
phase_begin() {
  checks_folder
  echo "$1 begin $(date +%s)" >>"$checks_dir/phases"
}
phase_end() {
  checks_folder
  echo "$1 end $(date +%s)" >>"$checks_dir/phases"
}
report_phases() {
  [ -f "$checks_dir/phases" ] || return 0
  echo "test: phases (seconds from the start of the run):"
  awk '
    NR == 1 {zero = $3}
    $2 == "begin" {start[$1] = $3; order[++n] = $1}
    $2 == "end" {stop[$1] = $3}
    END {
      last = zero
      printf "test:   %-16s %7s %7s %9s\n", "phase", "start", "end", "seconds"
      for (i = 1; i <= n; i++) {
        p = order[i]
        if (p in stop) {
          printf "test:   %-16s %7d %7d %9d\n", p, start[p] - zero, stop[p] - zero, stop[p] - start[p]
          if (stop[p] > last) last = stop[p]
        } else
          printf "test:   %-16s %7d %7s %9s\n", p, start[p] - zero, "-", "unended"
      }
      printf "test:   %-16s %7d %7d %9d\n", "whole run", 0, last - zero, last - zero
    }' "$checks_dir/phases"
}

# sweep_faketime: takes away what libfaketime left of processes that were killed (it names a
# shared memory object and a semaphore in /dev/shm after each process's pid and removes them only
# at a normal end): a later process given that pid cannot make its own and says so on standard
# error, which broke tests that read a program's output. Only those of pids not running; the
# files are listed before the running pids are read, so that no file of a process that starts
# meanwhile is taken. Files of other users stay unless this is the superuser.
sweep_faketime() {
  local files live
  files=$(find /dev/shm -maxdepth 1 \( -name 'faketime_shm_*' -o -name 'sem.faketime_sem_*' \) \
    -printf '%f\n' 2>/dev/null) || true
  [ -n "$files" ] || return 0
  live=$(find /proc -maxdepth 1 -name '[0-9]*' -printf '%f\n' 2>/dev/null) || true
  awk 'NR == FNR {alive[$1] = 1; next}
       {pid = $0; sub(/.*_/, "", pid); if (pid ~ /^[0-9]+$/ && !(pid in alive)) print "/dev/shm/" $0}' \
    <(echo "$live") <(echo "$files") | xargs -r rm -f 2>/dev/null || true
}

# resource_file SLOTS: the desktop tests' resource, SLOTS slots (one a core they may use).
resource_file() {
  printf '{"version": {"major": 1, "minor": 0},\n "local": [{"desktop": [{"id": "cores", "slots": %d}]}]}\n' "$1"
}

# The skipped tests of every run: their names and the lines of their output that say why.
report_skips() {
  local log name skipped=0
  for log in "$checks_dir"/ctest.??????; do
    [ -f "$log" ] || continue
    while read -r name; do
      skipped=$((skipped + 1))
      echo "test: skipped: $name"
      if [ -f "$log.last" ]; then
        awk -v t="$name" '
          $0 ~ "^[0-9]+/[0-9]+ Test: " t "$" {inside = 1; next}
          inside && /^<end of output>/ {exit}
          inside && (tolower($0) ~ /skip/ || after_gtest) {print "test:     " $0}
          {after_gtest = inside && / Skipped$/}' "$log.last"
      fi
    done < <(sed -nE 's/^[[:space:]]*[0-9]+ - (.*) \(Skipped\)[[:space:]]*$/\1/p' "$log")
  done
  echo "test: $skipped skipped tests"
  if [ "$skipped" -gt 0 ] && [ -n "${CI:-}" ]; then
    echo "test: FAIL: in CI a skipped test is a failed test"
    return 1
  fi
}

# Processes descended from this shell, except the check's own: left behind by the run.
report_leftovers() {
  local snapshot
  snapshot=$(mktemp "${TMPDIR:-/tmp}/kuvra-test-ps.XXXXXX")
  ps -e -o pid=,ppid=,stat=,args= >"$snapshot" &
  local ps_pid=$!
  wait "$ps_pid" || true
  local -a left
  mapfile -t left < <(awk -v top="$$" -v self="$ps_pid" '
    {pid[NR] = $1; parent[$1] = $2; stat[$1] = $3; line[$1] = $0}
    END {
      for (i = 1; i <= NR; i++) {
        p = pid[i]
        if (p == self || p == top || stat[p] ~ /^Z/) continue
        for (q = parent[p]; q != "" && q != 0 && q != 1; q = parent[q])
          if (q == top) {print line[p]; break}
      }
    }' "$snapshot")
  rm -f "$snapshot"
  if ((${#left[@]} == 0)); then
    echo "test: no process that the run started is still running"
    return 0
  fi
  echo "test: FAIL: ${#left[@]} processes started by the run are still running:"
  local entry pids=()
  for entry in "${left[@]}"; do
    echo "test:   $(cut -c1-160 <<<"$entry")"
    pids+=("$(awk '{print $1}' <<<"$entry")")
  done
  kill -TERM "${pids[@]}" 2>/dev/null || true
  sleep 3
  kill -KILL "${pids[@]}" 2>/dev/null || true
  echo "test: they were ended"
  return 1
}

checks_finish() {
  local status=$?
  trap - EXIT
  checks_folder
  sweep_faketime
  report_phases
  report_skips || status=1
  report_leftovers || status=1
  rm -rf "$checks_dir"
  exit "$status"
}
checks_begin() {
  sweep_faketime
  trap checks_finish EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

