#!/usr/bin/env bash
# The X server goes away: the program ends, and a record whose append failed and that waits in
# memory is written first; the lock is let go.
# Usage: end_on_display_loss.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin end_on_display_loss "$1" "$2"

log=$(e2e_file Kuvra.log)
# Early enough for the log to be set aside before the slot.
e2e_start_kuvra_on_clock "2026-03-02 10:04:35"
e2e_wait 60 "the window" e2e_viewable 'Kuvra 1\.0'
e2e_wait 10 "the icon" e2e_has_tray_icon
mv "$log" "$log.aside"
mkdir "$log"
e2e_clock_before "2026-03-02 10:05"
e2e_wait $((E2E_CLOCK_LEAD_S + 15)) "the append of 10:05 to fail" grep -q 'the log takes no records' "$E2E_WORK/kuvra-$E2E_RUNS.out"
rmdir "$log"
mv "$log.aside" "$log"
! e2e_has_record 202603021005 || e2e_fail "the record was written before the server went"

# The server is the first process of the desktop.
kill -KILL "${VD_PIDS[0]}"
e2e_wait 30 "the program to end" bash -c "! kill -0 $KUVRA_PID"
wait "$KUVRA_PID" || true
[ "$(e2e_record_of 202603021005)" = 0 ] || e2e_fail "the held record was lost with the display"
[ ! -e "$(e2e_file Kuvra.lock)" ] || e2e_fail "the lock file was left behind"
grep -q "ending as the display is gone; the held records are written" \
  "$E2E_WORK/kuvra-$E2E_RUNS.out" || e2e_fail "the program did not say why it ended"
e2e_log "ok"
