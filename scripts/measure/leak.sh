#!/usr/bin/env bash
# Memory growth of the window program over many refreshes and hide/show cycles, under Xvfb,
# openbox and trayer, with a full 91-day log. Prints one "name value unit" line per figure.
#
# usage: scripts/measure/leak.sh PROGRAM_FOLDER [REFRESHES] [CYCLES]
#   REFRESHES  clicks on the refresh button, one a second, window shown (default 288: a day's
#              worth at one refresh every five minutes)
#   CYCLES     hide/restore cycles from the tray icon afterwards (default 20)
# The window program's own PSS and private memory (/proc/PID/smaps_rollup) are taken after the
# first refreshes, every 48 refreshes, and after the cycles. Growth is the last figure minus the
# first; a leak shows as steady growth, allocator noise as a few hundred kB.
root=$(cd "$(dirname "$0")/../.." && pwd)
program=$(cd "$1" && pwd)
refreshes=${2:-288}
cycles=${3:-20}
source "$root/tests/e2e/lib.sh"
e2e_begin leak "$program" "$(mktemp -d)"

pss_kb() { awk '/^Pss:/ {print $2}' /proc/"$KUVRA_PID"/smaps_rollup; }
private_kb() { awk '/^Private_(Clean|Dirty):/ {s += $2} END {print s}' /proc/"$KUVRA_PID"/smaps_rollup; }
figure() { echo "$1 $2 $3"; }

e2e_start_full_chart

click_refresh() { e2e_click_in 'Kuvra 1\.0' 50 12; }
for ((i = 1; i <= 12; i++)); do click_refresh; sleep 1; done
first_pss=$(pss_kb)
first_private=$(private_kb)
figure pss_after_12_refreshes "$first_pss" kB
for ((i = 13; i <= refreshes; i++)); do
  click_refresh
  sleep 1
  if ((i % 48 == 0)); then figure "pss_after_${i}_refreshes" "$(pss_kb)" kB; fi
done
e2e_alive "$KUVRA_PID" || e2e_fail "the program ended during the refreshes"
window=$(e2e_main_window)
for ((c = 1; c <= cycles; c++)); do
  xdotool windowminimize "$window"
  e2e_wait 20 "the window to hide" test "$(e2e_map_state "$window")" = IsUnMapped
  sleep 1
  e2e_click_tray 1
  e2e_wait 30 "the window to come back" e2e_viewable 'Kuvra 1\.0'
  sleep 2
done
e2e_wait 60 "the chart after the cycles" e2e_window_has_colour 'Kuvra 1\.0' '#1F5FC8'
sleep 3
last_pss=$(pss_kb)
last_private=$(private_kb)
figure "pss_after_${refreshes}_refreshes_${cycles}_cycles" "$last_pss" kB
figure pss_growth "$((last_pss - first_pss))" kB
figure private_growth "$((last_private - first_private))" kB
figure log_records "$(grep -c . "$E2E_APP/Kuvra.log")" records
