#!/usr/bin/env bash
# The end of the session, from a real X session manager (xsm): the program, started by the
# session, is asked to save as the session shuts down and asks the exit question first. No
# cancels the shutdown and the program goes on recording; Yes lets the session end it, and the
# icon and the lock go with it.
# Usage: session_end.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin session_end "$1" "$2"
e2e_need xsm

# The session starts the program on a clock half a minute before a due tick.
cat >"$E2E_WORK/start-kuvra.sh" <<SCRIPT
#!/bin/sh
cd "$E2E_APP" || exit 1
exec env FAKETIME="@2026-03-02 09:04:30" FAKETIME_DONT_FAKE_MONOTONIC=1 \
  LD_PRELOAD="$E2E_FAKETIME_LIB" ./kuvra >"$E2E_WORK/kuvra-1.out" 2>&1
SCRIPT
chmod +x "$E2E_WORK/start-kuvra.sh"
echo "$E2E_WORK/start-kuvra.sh" >"$HOME/.xsmstartup"
(exec setsid xsm) >"$E2E_WORK/xsm.out" 2>&1 &
E2E_PIDS+=($!)

e2e_wait 30 "the session manager" e2e_viewable 'xsm: .*'
e2e_wait 60 "the window" e2e_viewable 'Kuvra 1\.0'
e2e_wait 10 "the icon" e2e_has_tray_icon
kuvra_pid() {
  local p
  for p in $(pgrep -x kuvra); do
    [ "$(readlink "/proc/$p/cwd")" = "$E2E_APP" ] && echo "$p"
  done
  return 0
}
KUVRA_PID=$(kuvra_pid)
[ -n "$KUVRA_PID" ] || e2e_fail "the session did not start the program"

# xsm's Shutdown menu, "With Checkpoint", then its dialog's Shutdown button: a save with
# shutdown, any interaction allowed.
shut_down_session() {
  local xsm popup
  xsm=$(e2e_visible_window 'xsm: .*')
  # Above the program's window, which the window manager may have put over it.
  xdotool windowactivate --sync "$xsm" >/dev/null 2>&1 || xdotool windowraise "$xsm"
  sleep 0.3
  xdotool mousemove --window "$xsm" 138 36 mousedown 1
  sleep 0.5
  xdotool mousemove --window "$xsm" 149 56
  sleep 0.3
  xdotool mouseup 1
  e2e_wait 10 "xsm's shutdown dialog" e2e_viewable 'Shutdown'
  popup=$(e2e_visible_window 'Shutdown')
  xdotool windowactivate --sync "$popup" >/dev/null 2>&1 || xdotool windowraise "$popup"
  sleep 0.3
  # A session needs a name to be saved under.
  xdotool mousemove --window "$popup" 166 13 click 1
  sleep 0.2
  xdotool type --delay 50 kuvra
  sleep 0.2
  xdotool mousemove --window "$popup" 35 108
  sleep 0.3
  xdotool click 1
}

shut_down_session
e2e_wait 15 "the exit question" e2e_viewable 'Kuvra'
e2e_shot session-end-question 1
e2e_key 'Kuvra' Escape   # No
e2e_wait 10 "the question to go" bash -c "! xdotool search --onlyvisible --name '^Kuvra\$'"
# The session manager learns that the program refused: its save did not succeed.
e2e_wait 15 "the session manager's report of the cancelled save" e2e_viewable 'Save Failure'
e2e_shot session-end-cancelled 1
failure=$(e2e_visible_window 'Save Failure')
xdotool windowactivate --sync "$failure" >/dev/null 2>&1 || true
xdotool mousemove --window "$failure" 15 72 click 1
e2e_wait 10 "the report to go" bash -c "! xdotool search --onlyvisible --name '^Save Failure\$'"
e2e_alive "$KUVRA_PID" || e2e_fail "No let the session end the program"
e2e_has_tray_icon || e2e_fail "No removed the icon"
e2e_wait 60 "the record of 09:05 after the cancelled shutdown" e2e_log_has '^2026030209050'

shut_down_session
e2e_wait 15 "the exit question again" e2e_viewable 'Kuvra'
e2e_key 'Kuvra' Return   # Yes, the default button
e2e_wait 20 "the session to end the program" bash -c "! kill -0 $KUVRA_PID"
[ "$(e2e_tray_icon_count)" -eq 0 ] || e2e_fail "the icon is still in the notification area"
[ ! -e "$(e2e_file Kuvra.lock)" ] || e2e_fail "the lock file was left behind"
e2e_log "ok"
