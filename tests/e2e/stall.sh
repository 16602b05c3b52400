#!/usr/bin/env bash
# An X server that hangs across a due second does not hold up that slot's record: the
# screen-saver query waits for the server only within its deadline, and the record is written
# while the server still hangs; the window comes back with the server. The program itself held
# up across due seconds (kill -STOP, as a loaded machine or a slow disk does) records each of
# those slots once, late: TickSchedulerMoves (tests/recording/tick_scheduler_test.cpp), from
# StoppedFor2point2s to StoppedFrom2104To2111 and StoppedAcrossMidnight. Not here: the awake
# time is the real one under libfaketime, and a clock moved during a stop is a setting of the
# clock, so a stop across two due seconds would take five real minutes.
# Usage: stall.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin stall "$1" "$2"

# The X server hangs from 09:14:58 until 09:15:08; the record of 09:15 does not wait for it.
e2e_start_kuvra_on_clock "2026-03-02 09:14:35"
e2e_wait 20 "the window" e2e_viewable 'Kuvra 1\.0'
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
