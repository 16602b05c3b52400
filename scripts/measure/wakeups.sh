#!/usr/bin/env bash
# Wake-ups of the whole program (the window program, every thread, and the pane helper's
# processes while shown) hidden in the tray and shown, under Xvfb, openbox and trayer.
# A wake-up is a context switch of a thread, voluntary or not, as /proc/PID/task/*/status counts
# them. Prints one "name value unit" line per figure on standard output, and each thread's own
# count on standard error.
#
# usage: scripts/measure/wakeups.sh PROGRAM_FOLDER [HIDDEN_S] [SHOWN_S] [SETTLE_S]
#   PROGRAM_FOLDER  the folder of kuvra, kuvra-pane, 0.gif and 1.gif (a build's bin/)
#   HIDDEN_S        seconds counted hidden in the tray (default 600)
#   SHOWN_S         seconds counted shown, with the pane helper (default 120; 0: not shown)
#   SETTLE_S        seconds to wait after hiding or showing before counting (default 20)
root=$(cd "$(dirname "$0")/../.." && pwd)
program=$(cd "$1" && pwd)
hidden_s=${2:-600}
shown_s=${3:-120}
settle=${4:-20}
shots=$(mktemp -d)
source "$root/tests/e2e/lib.sh"
e2e_begin wakeups "$program" "$shots"

# "PID/TID NAME SWITCHES" for every thread of every process of the program.
switches() {
  local pid task
  for pid in $(e2e_process_tree "$KUVRA_PID"); do
    for task in /proc/"$pid"/task/*; do
      awk -v id="$pid/${task##*/}" '
        /^Name:/ {name = $2}
        /^voluntary_ctxt_switches:/ {v = $2}
        /^nonvoluntary_ctxt_switches:/ {n = $2}
        END {if (name != "") print id, name, v + n}' "$task/status" 2>/dev/null || true
    done
  done
}
# count NAME SECONDS: the wake-ups per minute over SECONDS, with each thread's share on stderr.
count() {
  local before after
  before=$(switches)
  sleep "$2"
  after=$(switches)
  awk -v what="$1" -v s="$2" '
    NR == FNR {start[$1] = $3; next}
    {d = $3 - ($1 in start ? start[$1] : 0); total += d; name[$1] = $2; own[$1] = d}
    END {
      for (id in own) if (own[id] > 0)
        printf "[wakeups] %s %s %s: %d (%.2f a minute)\n", what, id, name[id], own[id], own[id] * 60 / s > "/dev/stderr"
      printf "%s_wakeups_per_minute %.2f a minute over %ds (%d in all)\n", what, total * 60 / s, s, total
    }' <(echo "$before") <(echo "$after")
}

e2e_start_full_chart
window=$(e2e_main_window)
e2e_wait 20 "the window to hide" e2e_minimised "$window"
sleep "$settle"
count hidden "$hidden_s"

if [ "$shown_s" -gt 0 ]; then
  e2e_click_tray 1
  e2e_wait 30 "the window to come back" e2e_viewable 'Kuvra 1\.0'
  e2e_wait 60 "the chart to be drawn again" e2e_window_has_colour 'Kuvra 1\.0' '#1F5FC8'
  sleep "$settle"
  count shown "$shown_s"
fi
rm -rf "$shots"
