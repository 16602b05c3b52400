#!/usr/bin/env bash
# A session that ends without letting the program ask (xsm on SIGTERM: a fast shutdown with no
# interaction, then its die): the program ends unasked, with its icon and its lock.
# Usage: session_end_unasked.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin session_end_unasked "$1" "$2"
e2e_need xsm

# xsm's one startup client writes down the address that xsm hands its clients.
printf '%s\n' "sh -c 'echo \"\$SESSION_MANAGER\" >\"\$HOME/session-manager\"'" >"$HOME/.xsmstartup"
(exec setsid xsm) >"$E2E_WORK/xsm.out" 2>&1 &
XSM_PID=$!
E2E_PIDS+=("$XSM_PID")
e2e_wait 20 "xsm's address" test -s "$HOME/session-manager"
address=$(tr ',' '\n' <"$HOME/session-manager" | grep -m1 '^local/') ||
  e2e_fail "xsm offers no local address: $(cat "$HOME/session-manager")"
e2e_wait 30 "the session manager" e2e_viewable 'xsm: .*'

e2e_start_kuvra_on_clock "2026-03-02 10:04:40" SESSION_MANAGER="$address"
e2e_wait 60 "the window" e2e_viewable 'Kuvra 1\.0'
e2e_wait 10 "the icon" e2e_has_tray_icon
e2e_wait 30 "the record of 10:05" e2e_log_has '^2026030210050'

kill -TERM "$XSM_PID"
e2e_wait 30 "the program to end unasked" bash -c "! kill -0 $KUVRA_PID"
e2e_shot session-end-unasked 0.5
! e2e_viewable 'Kuvra' || e2e_fail "the exit question is on the screen"
status=0
wait "$KUVRA_PID" || status=$?
[ "$status" -eq 0 ] || e2e_fail "the program ended with status $status"
[ "$(e2e_tray_icon_count)" -eq 0 ] || e2e_fail "the icon is still in the notification area"
[ ! -e "$(e2e_file Kuvra.lock)" ] || e2e_fail "the lock file was left behind"
e2e_log_has '^2026030210050' || e2e_fail "the log lost its record"
e2e_log "ok"
