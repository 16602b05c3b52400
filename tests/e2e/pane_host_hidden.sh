#!/usr/bin/env bash
# The panes' helper kuvra-pane runs only while the window is shown: minimising ends it (and
# every web engine process under it), and a press on the icon brings the window back with the
# chart drawn again from the page on disk, the 09:05 cell included. A window hidden before the
# chart was first drawn keeps the helper only until the chart's still has come.
# Usage: pane_host_hidden.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin pane_host_hidden "$1" "$2"

printf '2026030209050\r\n' >"$(e2e_file Kuvra.log)"
e2e_start_kuvra "2026-03-02 09:30:00"
e2e_wait 30 "the window" e2e_viewable 'Kuvra 1\.0'
window=$(e2e_main_window)
children() { cat /proc/"$KUVRA_PID"/task/*/children 2>/dev/null | wc -w; }
host_running() { pgrep -P "$KUVRA_PID" -x kuvra-pane >/dev/null; }
# 0.gif (#1F5FC8) is the 09:05 cell, drawn by the host inside the window.
e2e_wait 60 "the chart with the 09:05 cell" e2e_rows_have_colour 'Kuvra 1\.0' '#1F5FC8'
host_running || e2e_fail "no kuvra-pane under the program while the window is shown"
e2e_shot host-shown 0

hide() {
  xdotool windowminimize "$window"
  sleep 0.5
  [ "$(e2e_map_state "$window")" = IsUnMapped ]
}
sleep 1
e2e_wait 20 "the window to hide" hide
no_children() { [ "$(children)" -eq 0 ]; }
if ! (e2e_wait 15 "kuvra-pane and its processes to end" no_children); then
  ps -o pid,stat,etime,args --ppid "$KUVRA_PID" | cut -c1-100 >&2
  e2e_fail "kuvra-pane still runs under the hidden window (map state $(e2e_map_state "$window"))"
fi
e2e_alive "$KUVRA_PID" || e2e_fail "the program ended with its helper"

e2e_click_tray 1
e2e_wait 10 "the window to come back" e2e_viewable 'Kuvra 1\.0'
e2e_wait 60 "the chart drawn again with the 09:05 cell" e2e_rows_have_colour 'Kuvra 1\.0' '#1F5FC8'
host_running || e2e_fail "no kuvra-pane after the restore"
e2e_shot host-restored 0
e2e_alive "$KUVRA_PID" || e2e_fail "the program ended"

# Hidden at once after the start, before the chart was drawn: the helper stays only until it
# has given the window the chart's still (its bound is 15 s), then ends; the restore shows the
# chart at once, from that still, while a fresh helper starts beneath it.
e2e_stop_tree "$KUVRA_PID"
e2e_start_kuvra "2026-03-02 09:30:00"
e2e_wait 30 "the window" e2e_viewable 'Kuvra 1\.0'
window=$(e2e_main_window)
xdotool windowminimize "$window"
e2e_wait 20 "the window to hide at once" hide
hidden_at=$(date +%s%N)
if ! (e2e_wait 20 "kuvra-pane to end once the still has come" no_children); then
  ps -o pid,stat,etime,args --ppid "$KUVRA_PID" | cut -c1-100 >&2
  e2e_fail "kuvra-pane still runs under the window hidden at the start"
fi
e2e_log "kuvra-pane ended $(( ($(date +%s%N) - hidden_at) / 1000000 )) ms after the hide"
e2e_click_tray 1
e2e_wait 10 "the window to come back" e2e_viewable 'Kuvra 1\.0'
e2e_wait 2 "the chart at once from the still" e2e_rows_have_colour 'Kuvra 1\.0' '#1F5FC8'
e2e_log "ok"
