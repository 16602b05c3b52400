#!/usr/bin/env bash
# Minimising hides the window; a left and a right press on the icon each bring it back.
# Usage: tray_restore.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin tray_restore "$1" "$2"

e2e_start_kuvra "2026-03-02 09:01:00"
e2e_wait 30 "the window" e2e_viewable 'Kuvra 1\.0'
e2e_wait 10 "the icon" e2e_has_tray_icon
window=$(e2e_main_window)
hidden() { [ "$(e2e_map_state "$window")" = IsUnMapped ] && ! wmctrl -l | grep -q 'Kuvra 1\.0'; }
in_front() {
  [ "$(e2e_map_state "$window")" = IsViewable ] &&
    [ "$(xdotool getactivewindow getwindowname 2>/dev/null)" = "Kuvra 1.0" ]
}

for button in 1 3; do
  # Give the window manager's "normal" state of the last restore time to reach the program,
  # as any person's second click would.
  sleep 1
  xdotool windowminimize "$window"
  e2e_wait 10 "the window to hide (before button $button)" hidden
  [ "$button" = 1 ] && e2e_shot minimised 0.5
  e2e_click_tray "$button"
  e2e_wait 10 "button $button on the icon to restore the window" in_front
done
e2e_shot restored 1
e2e_alive "$KUVRA_PID" || e2e_fail "the program ended"
e2e_log "ok"
