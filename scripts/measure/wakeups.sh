#!/usr/bin/env bash
# Wake-ups of the whole program (the window program, every thread, and the pane helper's
# processes while shown) hidden in the tray and shown, under Xvfb, openbox and trayer.
# A wake-up is a context switch of a thread, voluntary or not, as /proc/PID/task/*/status counts
# them. Prints one "name value unit" line per figure on standard output, and each thread's own
# count on standard error.
#
# Hidden, it also prints the figure between samples: the counters are read again just before and
# just after the few seconds around each due second (from 2 s before to 5 s after each first
# second of a five-minute slot of the real clock; every zone's offset is whole five minutes, so
# these are the multiples of 300 s since the epoch), and only what happened outside those windows
# counts, over the time outside them.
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
# deltas KIND BEFORE AFTER: "KIND PID/TID NAME SWITCHES" for each thread's switches between two
# readings of `switches` (a thread born in between counts from zero).
deltas() {
  awk -v kind="$1" '
    NR == FNR {start[$1] = $3; next}
    {print kind, $1, $2, $3 - ($1 in start ? start[$1] : 0)}' <(echo "$2") <(echo "$3")
}
# report NAME KIND SECONDS FILE: the wake-ups per minute over SECONDS of the lines of KIND ("all"
# for every line) in FILE, as deltas prints them, with each thread's share on stderr.
report() {
  awk -v what="$1" -v kind="$2" -v s="$3" '
    kind == "all" || $1 == kind {own[$2] += $4; name[$2] = $3; total += $4}
    END {
      for (id in own) if (own[id] > 0)
        printf "[wakeups] %s %s %s: %d (%.2f a minute)\n", what, id, name[id], own[id], own[id] * 60 / s > "/dev/stderr"
      printf "%s_wakeups_per_minute %.2f a minute over %ds (%d in all)\n", what, total * 60 / s, s, total
    }' "$4"
}
now() { echo "$EPOCHREALTIME"; }
# sleep_until EPOCH_SECONDS (fractional): returns at once if that instant has passed.
sleep_until() {
  local left
  left=$(awk -v t="$1" -v n="$(now)" 'BEGIN {d = t - n; printf "%.3f", (d > 0 ? d : 0)}')
  sleep "$left"
}
# count NAME SECONDS: the wake-ups per minute over SECONDS, with each thread's share on stderr.
count() {
  local before after lines
  lines=$(mktemp)
  before=$(switches)
  sleep "$2"
  after=$(switches)
  deltas all "$before" "$after" >"$lines"
  report "$1" all "$2" "$lines"
  rm -f "$lines"
}
# count_between_samples NAME SECONDS: as count, and beside it NAME_between_samples, the wake-ups
# outside the window from `before` s before to `after` s after each due second.
count_between_samples() {
  local before=2 after=5 slot=300
  local start end edges edge kind inside=0 outside_s reading next lines
  lines=$(mktemp)
  start=$(now)
  end=$(awk -v a="$start" -v s="$2" 'BEGIN {printf "%.6f", a + s}')
  # Each window's edges, clipped to the count's own span, in order; "in" opens one, "out" shuts it.
  edges=$(awk -v a="$start" -v b="$end" -v lo="$before" -v hi="$after" -v slot="$slot" 'BEGIN {
    for (due = (int((a - hi) / slot) + 1) * slot; due - lo < b; due += slot) {
      open = due - lo; shut = due + hi
      if (open < a) open = a
      if (shut > b) shut = b
      if (open < shut) printf "%.6f in\n%.6f out\n", open, shut
    }}')
  reading=$(switches)
  while read -r edge kind; do
    [ -n "$edge" ] || continue
    sleep_until "$edge"
    next=$(switches)
    deltas "$([ "$kind" = in ] && echo outside || echo inside)" "$reading" "$next" >>"$lines"
    reading=$next
    [ "$kind" = in ] && inside=1 || inside=0
  done <<<"$edges"
  sleep_until "$end"
  next=$(switches)
  deltas "$([ "$inside" = 1 ] && echo inside || echo outside)" "$reading" "$next" >>"$lines"
  outside_s=$(awk -v s="$2" -v e="$edges" 'BEGIN {
    n = split(e, f, "[ \n]"); t = s
    for (i = 1; i + 3 <= n; i += 4) t -= f[i + 2] - f[i]
    printf "%.3f", t}')
  report "$1" all "$2" "$lines"
  if awk -v t="$outside_s" 'BEGIN {exit !(t > 0)}'; then
    report "$1_between_samples" outside "$outside_s" "$lines"
  fi
  echo "[wakeups] $1: $(grep -c . <<<"$edges" | awk '{print $1 / 2}') due-sample windows" \
    "(${before} s before to ${after} s after each due second) left out of the between-samples figure" >&2
  rm -f "$lines"
}

e2e_start_full_chart
window=$(e2e_main_window)
e2e_wait 20 "the window to hide" e2e_minimised "$window"
sleep "$settle"
count_between_samples hidden "$hidden_s"

if [ "$shown_s" -gt 0 ]; then
  e2e_click_tray 1
  e2e_wait 30 "the window to come back" e2e_viewable 'Kuvra 1\.0'
  e2e_wait 60 "the chart to be drawn again" e2e_window_has_colour 'Kuvra 1\.0' '#1F5FC8'
  sleep "$settle"
  count shown "$shown_s"
fi
rm -rf "$shots"
