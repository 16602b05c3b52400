#!/usr/bin/env bash
# A program held up across a due second records that slot once, late, under its own key: the
# whole program stopped for 2.2 s (kill -STOP / -CONT, as a loaded machine or a slow disk does),
# then the X server stopped across the next due second, which the screen-saver query waits for
# only within its deadline.
# Usage: stall.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin stall "$1" "$2"

e2e_start_kuvra_on_clock "2026-03-02 09:09:30"
e2e_wait 30 "the window" e2e_viewable 'Kuvra 1\.0'
e2e_wait_for_clock "2026-03-02 09:09:59.2"
kill -STOP "$KUVRA_PID"
sleep 2.2
kill -CONT "$KUVRA_PID"
e2e_log "stopped from 09:09:59.2 for 2.2 s"
e2e_wait 10 "the record of 09:10" e2e_has_record 202603020910
sleep 2
[ "$(tr -d '\r' <"$(e2e_file Kuvra.log)" | grep -c '^202603020910')" -eq 1 ] ||
  e2e_fail "09:10 is not recorded once: $(cat "$(e2e_file Kuvra.log)")"

# The X server hangs from 09:14:58 until 09:15:08; the record of 09:15 does not wait for it.
vd_end "$KUVRA_PID"
e2e_start_kuvra_on_clock "2026-03-02 09:14:30"
e2e_wait 25 "the window again" e2e_viewable 'Kuvra 1\.0'
xvfb=${VD_PIDS[0]}
[ "$(ps -o comm= -p "$xvfb")" = Xvfb ] || e2e_fail "no X server at $xvfb"
e2e_wait_for_clock "2026-03-02 09:14:58"
kill -STOP "$xvfb"
e2e_wait_for_clock "2026-03-02 09:15:06"
recorded=$(e2e_record_of 202603020915)
kill -CONT "$xvfb"
[ "$recorded" = 0 ] || e2e_fail "09:15 was not recorded while the X server hung (got '$recorded')"
e2e_wait 10 "the window after the X server came back" e2e_viewable 'Kuvra 1\.0'
e2e_alive "$KUVRA_PID" || e2e_fail "the program ended"
e2e_log "ok"
