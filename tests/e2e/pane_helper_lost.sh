#!/usr/bin/env bash
# A pane helper lost while the window is shown is started again: after kill -9 of kuvra-pane the
# chart comes back without a hide and a restore, and the refresh button draws the new record.
# A helper that is missing or cannot be executed is said in one line on standard error, and the
# program goes on recording with empty panes.
# Usage: pane_helper_lost.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin pane_helper_lost "$1" "$2"

helper() { pgrep -P "$KUVRA_PID" -x kuvra-pane | head -n1; }
chart_blue='#1F5FC8'

# --- killed while shown: started again, the chart back
printf '2026030209000\r\n' >"$(e2e_file Kuvra.log)"
e2e_start_kuvra_on_clock "2026-03-02 09:04:30"
e2e_wait 30 "the window" e2e_viewable 'Kuvra 1\.0'
e2e_wait 60 "the chart with the 09:00 cell" e2e_rows_have_colour 'Kuvra 1\.0' "$chart_blue"
first=$(helper)
[ -n "$first" ] || e2e_fail "no kuvra-pane under the program"
kill -9 "$first"
e2e_wait 10 "the killed helper to be gone" bash -c "! kill -0 $first 2>/dev/null"
new_helper() { [ -n "$(helper)" ] && [ "$(helper)" != "$first" ]; }
e2e_wait 20 "a new helper" new_helper
e2e_wait 60 "the chart drawn again" e2e_rows_have_colour 'Kuvra 1\.0' "$chart_blue"
e2e_shot helper-restarted 0
# The 09:05 record, then the refresh button: the new helper draws it (a second 0.gif cell).
e2e_expect_record "2026-03-02 09:05" 0
cells() {
  import -window "$(e2e_visible_window 'Kuvra 1\.0')" png:- 2>/dev/null |
    convert png:- -fill black +opaque "$chart_blue" -fill white -opaque "$chart_blue" \
      -format '%[fx:int(mean*w*h)]' info:-
}
before=$(cells)
more_cells() { [ "$(cells)" -gt "$before" ]; }
e2e_click_in 'Kuvra 1\.0' 50 12
e2e_wait 30 "the refreshed chart with the 09:05 cell" more_cells
grep -q 'pane helper' "$E2E_WORK/kuvra-$E2E_RUNS.out" &&
  e2e_fail "a helper started again at once was said: $(grep 'pane helper' "$E2E_WORK/kuvra-$E2E_RUNS.out")"
e2e_alive "$KUVRA_PID" || e2e_fail "the program ended"
kill "$KUVRA_PID"
e2e_wait 20 "the program to end" bash -c "! kill -0 $KUVRA_PID 2>/dev/null"

# --- missing, then not executable: one line each, and recording goes on
cp "$E2E_APP/kuvra-pane" "$E2E_WORK/kuvra-pane.kept"
for case in missing not-executable; do
  rm -f "$E2E_APP/kuvra-pane"
  if [ "$case" = not-executable ]; then
    cp "$E2E_WORK/kuvra-pane.kept" "$E2E_APP/kuvra-pane"
    chmod 644 "$E2E_APP/kuvra-pane"
  fi
  printf '2026030209000\r\n' >"$(e2e_file Kuvra.log)"
  # The last run's lock bears its moved clock's time, which Qt would remark on.
  rm -f "$(e2e_file Kuvra.lock)"
  e2e_start_kuvra_on_clock "2026-03-02 09:04:30"
  e2e_wait 30 "the window" e2e_viewable 'Kuvra 1\.0'
  e2e_expect_record "2026-03-02 09:05" 0
  # Hidden and shown again: tried again, not said again.
  window=$(e2e_main_window)
  xdotool windowminimize "$window"
  hidden() { [ "$(e2e_map_state "$window")" = IsUnMapped ]; }
  e2e_wait 20 "the window to hide" hidden
  e2e_click_tray 1
  e2e_wait 10 "the window to come back" e2e_viewable 'Kuvra 1\.0'
  sleep 2
  out=$E2E_WORK/kuvra-$E2E_RUNS.out
  lines=$(grep -c . "$out" || true)
  said=$(grep -c "^kuvra: cannot start the pane helper $E2E_APP/kuvra-pane" "$out" || true)
  [ "$lines" -eq 1 ] && [ "$said" -eq 1 ] ||
    e2e_fail "$case helper: $lines lines on standard error, $said saying so: $(cat "$out")"
  e2e_log "$case helper: $(cat "$out")"
  e2e_alive "$KUVRA_PID" || e2e_fail "the program ended without its helper"
  kill "$KUVRA_PID"
  e2e_wait 20 "the program to end" bash -c "! kill -0 $KUVRA_PID 2>/dev/null"
done
e2e_log "ok"
