#!/usr/bin/env bash
# The wall clock jumps at run time behind the kernel's back (libfaketime, as a resume looks to a
# program that is told nothing): back 1 h, then forward 2 h 17 min 30 s. The records are those of
# the rule that a slot is recorded only in its due second: the slot the clock was set back over
# is recorded again, the slots jumped over are not written, and the first due second after each
# jump is recorded on time.
# Usage: clock_jumps.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin clock_jumps "$1" "$2"

# 08:15 was recorded once already, as "1", before the clock goes back over it.
printf '2026030208151\r\n' >"$E2E_APP/Kuvra.log"
e2e_start_kuvra_on_clock "2026-03-02 09:13:20"
e2e_wait 30 "the window" e2e_viewable 'Kuvra 1\.0'
e2e_wait_for_clock "2026-03-02 09:13:40"
e2e_move_clock -3600
e2e_log "clock set back 1 h to $(date -d "@$(e2e_clock_now)" +%T)"
records_of_0815() { [ "$(tr -d '\r' <"$(e2e_file Kuvra.log)" | grep -c '^202603020815')" -eq 2 ]; }
e2e_wait 100 "08:15 recorded again" records_of_0815
[ "$(tail -n1 "$(e2e_file Kuvra.log)" | tr -d '\r')" = 2026030208150 ] ||
  e2e_fail "08:15 again is not '0': $(cat "$(e2e_file Kuvra.log)")"

e2e_wait_for_clock "2026-03-02 08:15:03"
e2e_move_clock $((2 * 3600 + 17 * 60 + 30))
e2e_log "clock set forward 2 h 17 min 30 s to $(date -d "@$(e2e_clock_now)" +%T)"
e2e_wait 170 "the record of 10:35" e2e_has_record 202603021035
# 10:35 came in its due second: it was not written late, nor were the slots jumped over.
records=$(tr -d '\r' <"$(e2e_file Kuvra.log)" | tr '\n' ' ')
[ "$records" = "2026030208151 2026030208150 2026030210350 " ] || e2e_fail "the log holds: $records"
e2e_alive "$KUVRA_PID" || e2e_fail "the program ended"
e2e_log "ok"
