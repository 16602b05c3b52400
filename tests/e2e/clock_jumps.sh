#!/usr/bin/env bash
# The wall clock jumps at run time with nothing said (libfaketime moves it behind the kernel's
# back, and no resume is told): the program finds the move when its alarm rings at the instant it
# was armed for, reads the clock then and arms for the next due second of the new time. Here the
# clock jumps 2 h 4 min 50 s ahead 15 s before 09:15: the alarm armed for 09:15 rings at 11:19:50,
# no due second, and 11:20 is recorded in its own due second; the slots jumped over are not
# written, nor is one recorded late. The table of moves (back, forward, stalls, sleeps) is
# TickSchedulerMoves' and TickSchedulerTest's (tests/recording/tick_scheduler_test.cpp).
# Usage: clock_jumps.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin clock_jumps "$1" "$2"

e2e_start_kuvra_on_clock "2026-03-02 09:14:40"
e2e_wait 30 "the window" e2e_viewable 'Kuvra 1\.0'
e2e_wait_for_clock "2026-03-02 09:14:45"
e2e_move_clock_untold $((2 * 3600 + 4 * 60 + 50))
e2e_log "clock set forward untold to $(date -d "@$(e2e_clock_now)" +%T)"
e2e_wait_for_clock "2026-03-02 11:19:59.5"
[ ! -s "$(e2e_file Kuvra.log)" ] || e2e_fail "records before 11:20: $(cat "$(e2e_file Kuvra.log)")"
e2e_wait 10 "the record of 11:20" e2e_has_record 202603021120
recorded_at=$(e2e_clock_now)
# 11:20 came in its due second (within its first two, allowing for the polling here).
awk -v at="$recorded_at" -v due="$(date -d '2026-03-02 11:20' +%s)" 'BEGIN {exit !(at < due + 2)}' ||
  e2e_fail "11:20 was written at $(date -d "@$recorded_at" +%T.%N)"
sleep 1
records=$(tr -d '\r' <"$(e2e_file Kuvra.log)" | tr '\n' ' ')
[ "$records" = "2026030211200 " ] || e2e_fail "the log holds: $records"
e2e_alive "$KUVRA_PID" || e2e_fail "the program ended"
e2e_log "ok"
