#!/usr/bin/env bash
# A second copy in the same folder says that the folder is taken, shows "already running" and
# ends, writing nothing and adding no icon; the running copy, hidden in the tray, shows its
# window and comes to the front.
# Usage: second_instance.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin second_instance "$1" "$2"

e2e_start_kuvra "2026-03-02 09:01:00"
first=$KUVRA_PID
e2e_wait 30 "the first window" e2e_viewable 'Kuvra 1\.0'
e2e_wait 10 "the icon" e2e_has_tray_icon
window=$(e2e_main_window)
# Hidden by the program itself, not only iconified by the window manager (which unmaps it too,
# before the program has seen the change): the window manager no longer lists it.
hidden() { [ "$(e2e_map_state "$window")" = IsUnMapped ] && ! wmctrl -l | grep -q 'Kuvra 1\.0'; }
xdotool windowminimize "$window"
e2e_wait 10 "the first window to hide into the tray" hidden
files_state() { (cd "$E2E_APP" && stat -c '%n %s %.9Y' Kuvra.html Kuvra.swp Kuvra.log && md5sum Kuvra.*); }
before=$(files_state)

e2e_start_kuvra "2026-03-02 09:01:20"
second=$KUVRA_PID
e2e_wait 30 "the second copy's message" e2e_viewable 'Kuvra'
e2e_wait 10 "the first window to come back" e2e_viewable 'Kuvra 1\.0'
e2e_shot second-instance 1
[ "$(e2e_tray_icon_count)" -eq 1 ] || e2e_fail "the second copy added an icon"
[ "$(e2e_window_count 'Kuvra 1\.0')" -eq 1 ] || e2e_fail "a second window appeared"
grep -q "already running on $E2E_APP; its window is brought to the front" \
  "$E2E_WORK/kuvra-2.out" || e2e_fail "the second copy did not say which folder is taken"
e2e_answer_box "$(e2e_visible_window 'Kuvra')"
e2e_wait 15 "the second copy to end" bash -c "! kill -0 $second"
status=0
wait "$second" || status=$?
[ "$status" -eq 0 ] || e2e_fail "the second copy ended with status $status"

after=$(files_state)
[ "$before" = "$after" ] || e2e_fail "the second copy changed the files: $before / $after"
e2e_alive "$first" || e2e_fail "the first copy ended"
if ! e2e_shown "$window"; then
  e2e_shot second-instance-gone 0
  e2e_fail "the first window is gone: $(e2e_map_state "$window"), $(xprop -id "$window" WM_STATE _NET_WM_STATE 2>&1 | tr '\n' ' ')"
fi
e2e_wait 10 "the first window to be in front" \
  bash -c "[ \"\$(xdotool getactivewindow)\" = $window ]"
e2e_shot second-instance-after 0.5
e2e_log "ok"
