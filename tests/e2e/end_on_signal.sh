#!/usr/bin/env bash
# SIGTERM ends the program through its closing path, unasked: a record whose append failed and
# that waits in memory is written, the icon goes and the lock is let go. The second case sends
# it while the exit question is on the screen: the question goes with the program. That SIGINT
# and SIGHUP are taken as SIGTERM is, is proved by the unit test of TerminationRequests, which
# raises each signal (tests/platform).
# Usage: end_on_signal.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin end_on_signal "$1" "$2"

log=$(e2e_file Kuvra.log)
minute=5
for case in TERM TERM-while-asked; do
  signal=${case%%-*}
  slot=$(printf '2026-03-02 10:%02d' "$minute")
  key=$(date -d "$slot" +%Y%m%d%H%M)
  # Started early enough for the window to be up and the log set aside before the slot.
  e2e_start_kuvra_on_clock "$(date -d "$slot 25 seconds ago" '+%Y-%m-%d %H:%M:%S')"
  e2e_wait 60 "the window" e2e_viewable 'Kuvra 1\.0'
  e2e_wait 10 "the icon" e2e_has_tray_icon
  # The append of the slot fails (a folder stands at the log's name), so its record waits; the
  # log comes back before the signal, and the next try would be five minutes later.
  mv "$log" "$log.aside"
  mkdir "$log"
  e2e_clock_before "$slot"
  e2e_wait $((E2E_CLOCK_LEAD_S + 15)) "the append of $slot to fail" grep -q 'the log takes no records' \
    "$E2E_WORK/kuvra-$E2E_RUNS.out"
  rmdir "$log"
  mv "$log.aside" "$log"
  ! e2e_has_record "$key" || e2e_fail "the record of $slot was written before SIG$signal"

  if [ "$case" = TERM-while-asked ]; then
    wmctrl -c 'Kuvra 1.0'
    e2e_wait 30 "the exit question" e2e_viewable 'Kuvra'
  fi
  kill -"$signal" "$KUVRA_PID"
  e2e_wait 30 "the program to end on SIG$signal" bash -c "! kill -0 $KUVRA_PID"
  status=0
  wait "$KUVRA_PID" || status=$?
  [ "$status" -eq 0 ] || e2e_fail "SIG$signal: the program ended with status $status"
  ! e2e_viewable 'Kuvra' || e2e_fail "SIG$signal: a box is on the screen"
  [ "$(e2e_tray_icon_count)" -eq 0 ] || e2e_fail "SIG$signal: the icon is still there"
  [ ! -e "$(e2e_file Kuvra.lock)" ] || e2e_fail "SIG$signal: the lock file was left behind"
  [ "$(e2e_record_of "$key")" = 0 ] || e2e_fail "SIG$signal: the held record of $slot was lost"
  grep -q "ending on SIG$signal" "$E2E_WORK/kuvra-$E2E_RUNS.out" ||
    e2e_fail "SIG$signal: the program did not say why it ended"
  e2e_log "$case: the held record of $slot written, icon and lock gone"
  minute=$((minute + 5))
done
e2e_log "ok"
