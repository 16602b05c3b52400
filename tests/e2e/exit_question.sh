#!/usr/bin/env bash
# Closing asks first: No keeps the program running and recording; Yes ends it and takes the
# icon away.
# Usage: exit_question.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin exit_question "$1" "$2"

e2e_start_kuvra "2026-03-02 09:04:48"
e2e_wait 30 "the window" e2e_viewable 'Kuvra 1\.0'
e2e_wait 10 "the icon" e2e_has_tray_icon
window=$(e2e_main_window)

wmctrl -c 'Kuvra 1.0'
e2e_wait 10 "the exit question" e2e_viewable 'Kuvra'
e2e_shot exit-question 1
e2e_key 'Kuvra' Escape   # No
e2e_wait 10 "the question to go" bash -c "! xdotool search --onlyvisible --name '^Kuvra\$'"
sleep 1
e2e_alive "$KUVRA_PID" || e2e_fail "No ended the program"
e2e_shown "$window" || e2e_fail "No hid the window"
e2e_has_tray_icon || e2e_fail "No removed the icon"
e2e_wait 30 "the record of 09:05 after No" e2e_log_has '^2026030209050'

wmctrl -c 'Kuvra 1.0'
e2e_wait 10 "the exit question again" e2e_viewable 'Kuvra'
e2e_key 'Kuvra' Return   # Yes, the default button
e2e_wait 15 "the program to end" bash -c "! kill -0 $KUVRA_PID"
status=0
wait "$KUVRA_PID" || status=$?
[ "$status" -eq 0 ] || e2e_fail "the program ended with status $status"
[ "$(e2e_tray_icon_count)" -eq 0 ] || e2e_fail "the icon is still in the notification area"
[ ! -e "$(e2e_file Kuvra.lock)" ] || e2e_fail "the lock file was left behind"
e2e_log "ok"
