#!/usr/bin/env bash
# Memory and idle CPU of the whole program (the window program and every process under it)
# with a full 91-day chart, shown and hidden in the tray, under Xvfb, openbox and trayer.
# Prints one "name value unit" line per figure on standard output.
#
# usage: scripts/measure/footprint.sh PROGRAM_FOLDER [HIDDEN_SETTLE_S] [CPU_WINDOW_S] [SHOT_FOLDER]
#   PROGRAM_FOLDER  the folder of kuvra, kuvra-pane, 0.gif and 1.gif (a build's bin/)
#   HIDDEN_SETTLE_S seconds to wait after hiding before the hidden figures (default 20)
#   CPU_WINDOW_S    seconds over which the hidden CPU time is taken (default 120)
#   SHOT_FOLDER     where the screenshots before and after the hiding go (default: none kept)
# PSS is summed from /proc/PID/smaps_rollup; CPU time is utime+stime from /proc/PID/stat.
root=$(cd "$(dirname "$0")/../.." && pwd)
program=$(cd "$1" && pwd)
settle=${2:-20}
window_s=${3:-120}
shots=${4:-}
keep_shots=1
if [ -z "$shots" ]; then
  shots=$(mktemp -d)
  keep_shots=0
fi
source "$root/tests/e2e/lib.sh"
e2e_begin footprint "$program" "$shots"
[ "$keep_shots" = 1 ] || E2E_PIDS+=()

# Every process of the program: the window program and all its descendants.
pss_kb() { e2e_tree_pss_kb "$KUVRA_PID"; }
# Ticks of CPU (user + system) used so far by the processes of the tree.
cpu_ticks() {
  local total=0 pid t
  for pid in $(e2e_process_tree "$KUVRA_PID"); do
    t=$(awk '{sub(/^.*\) /, ""); print $12 + $13}' /proc/"$pid"/stat 2>/dev/null || true)
    total=$((total + ${t:-0}))
  done
  echo "$total"
}
# One stderr line per process: PSS and the start of its command line.
breakdown() {
  local pid
  for pid in $(e2e_process_tree "$KUVRA_PID"); do
    e2e_log "  $1 $pid $(awk '/^Pss:/ {print $2}' /proc/"$pid"/smaps_rollup 2>/dev/null) kB" \
      "$(tr '\0' ' ' </proc/"$pid"/cmdline 2>/dev/null | cut -c1-90)"
  done
}
mb() { awk -v kb="$1" 'BEGIN {printf "%.1f", kb / 1024}'; }
processes() { e2e_process_tree "$KUVRA_PID" | grep -c .; }
figure() { echo "$1 $2 $3"; }

e2e_start_full_chart
window=$(e2e_main_window)
rows=$(grep -c '^<tr bgcolor=#D5E6FF height=19>' "$E2E_APP/Kuvra.html")
cells=$(grep -c '^<td><img src=' "$E2E_APP/Kuvra.html")
figure chart_rows "$rows" rows
figure chart_picture_cells "$cells" cells
sleep 5
figure shown_processes "$(processes)" processes
figure shown_pss "$(mb "$(pss_kb)")" MB
breakdown shown
e2e_shot before-hiding 0

e2e_wait 20 "the window to hide" e2e_minimised "$window"
sleep "$settle"
figure hidden_processes "$(processes)" processes
figure hidden_pss "$(mb "$(pss_kb)")" MB
ticks0=$(cpu_ticks)
sleep "$window_s"
ticks1=$(cpu_ticks)
hz=$(getconf CLK_TCK)
figure hidden_cpu "$(awk -v t=$((ticks1 - ticks0)) -v hz="$hz" -v s="$window_s" \
  'BEGIN {printf "%.3f", 100 * t / hz / s}')" "% of one core over ${window_s}s"

e2e_click_tray 1
e2e_wait 30 "the window to come back" e2e_viewable 'Kuvra 1\.0'
e2e_wait 60 "the chart to be drawn again" e2e_window_has_colour 'Kuvra 1\.0' '#1F5FC8'
sleep 5
figure restored_pss "$(mb "$(pss_kb)")" MB
breakdown restored
e2e_shot after-restore 0
if [ "$keep_shots" = 1 ]; then
  e2e_log "screenshots in $shots"
else
  rm -rf "$shots"
fi
