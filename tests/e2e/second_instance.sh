#!/usr/bin/env bash
# A second copy in the same folder shows "already running" and ends, writing nothing and adding
# no icon; the first copy runs on.
# Usage: second_instance.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin second_instance "$1" "$2"

e2e_start_kuvra "2026-03-02 09:01:00"
first=$KUVRA_PID
e2e_wait 30 "the first window" e2e_viewable 'Kuvra 1\.0'
e2e_wait 10 "the icon" e2e_has_tray_icon
files_state() { (cd "$E2E_APP" && stat -c '%n %s %.9Y' Kuvra.html Kuvra.swp Kuvra.log && md5sum Kuvra.*); }
before=$(files_state)

e2e_start_kuvra "2026-03-02 09:01:20"
second=$KUVRA_PID
e2e_wait 30 "the second copy's message" e2e_viewable 'Kuvra'
e2e_shot second-instance 1
[ "$(e2e_tray_icon_count)" -eq 1 ] || e2e_fail "the second copy added an icon"
[ "$(xdotool search --name '^Kuvra 1\.0$' | wc -l)" -eq 1 ] || e2e_fail "a second window appeared"
e2e_key 'Kuvra' Return
e2e_wait 15 "the second copy to end" bash -c "! kill -0 $second"
status=0
wait "$second" || status=$?
[ "$status" -eq 0 ] || e2e_fail "the second copy ended with status $status"

after=$(files_state)
[ "$before" = "$after" ] || e2e_fail "the second copy changed the files: $before / $after"
e2e_alive "$first" || e2e_fail "the first copy ended"
e2e_viewable 'Kuvra 1\.0' || e2e_fail "the first window is gone"
e2e_log "ok"
