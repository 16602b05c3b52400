#!/usr/bin/env bash
# Start-up from a fresh folder builds the chart and shows it, and the due second 09:05:00
# records "0" (no screen saver runs).
# Usage: startup_chart.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin startup_chart "$1" "$2"

e2e_start_kuvra "2026-03-02 09:04:45"
e2e_wait 30 "the window" e2e_viewable 'Kuvra 1\.0'
for f in Kuvra.html Kuvra.swp Kuvra.log; do
  [ -f "$(e2e_file "$f")" ] || e2e_fail "$f was not written at start-up"
done
rows=$(grep -c '^<tr bgcolor=#D5E6FF height=19>' "$(e2e_file Kuvra.html)")
[ "$rows" -eq 91 ] || e2e_fail "the chart has $rows day rows, not 91"
grep -q '2026/03/02</font></td>' "$(e2e_file Kuvra.html)" || e2e_fail "today's row is missing"
tail -n1 "$(e2e_file Kuvra.html)" | grep -q '^</table><a name=latest></body></html>' ||
  e2e_fail "the page does not end with its anchor"
e2e_has_tray_icon || e2e_fail "no icon in the notification area"
# The chart pane paints the day rows (#D5E6FF) beside the window's grey background (#E0E0E0).
e2e_wait 60 "the chart to be drawn" e2e_window_has_colour 'Kuvra 1\.0' '#D5E6FF'
e2e_window_has_colour 'Kuvra 1\.0' '#E0E0E0' || e2e_fail "no grey window background"
e2e_shot startup-window 1

e2e_wait 30 "the record of 09:05" e2e_log_has '^2026030209050'
[ "$(grep -c '^202603020905' "$(e2e_file Kuvra.log)")" -eq 1 ] || e2e_fail "09:05 recorded more than once"
printf '2026030209050\r\n' | cmp -s - "$(e2e_file Kuvra.log)" ||
  e2e_fail "the log is not the one record with CR LF: $(od -c "$(e2e_file Kuvra.log)" | head -n2)"

# The refresh button rewrites the page at the same address; the pane shows the new file, with
# the 09:05 cell drawn by 0.gif (#1F5FC8) from the program's folder.
e2e_rows_have_colour 'Kuvra 1\.0' '#D5E6FF' || e2e_fail "no chart rows below the legend and ruler"
e2e_rows_have_colour 'Kuvra 1\.0' '#1F5FC8' && e2e_fail "a state picture before any record"
e2e_click_in 'Kuvra 1\.0' 50 12
e2e_wait 30 "the refreshed chart with the 09:05 cell" e2e_rows_have_colour 'Kuvra 1\.0' '#1F5FC8'
grep -q '<td><img src=0.gif width=2 height=12 alt=09:05></td>' "$(e2e_file Kuvra.html)" ||
  e2e_fail "the refreshed page lacks the 09:05 cell"
e2e_shot chart-after-refresh 1
e2e_alive "$KUVRA_PID" || e2e_fail "the program ended"
e2e_log "ok"
