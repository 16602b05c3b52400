#!/usr/bin/env bash
# A session that logind counts as locked (LockedHint), with no screen saver running anywhere,
# records "1"; unlocked, "0". When logind says the machine woke (PrepareForSleep false), the
# first due second after the resume is recorded on time, though the clock jumped behind the
# program's back. logind is a stand-in on a system bus of the test's own.
# Usage: logind_locked.sh PROGRAM_FOLDER SCREENSHOT_FOLDER LOGIND_STAND_IN
source "$(dirname "$0")/lib.sh"
e2e_begin logind_locked "$1" "$2"
e2e_start_logind "$3" --locked
# The X server's own saver stays out of it: only logind can say "1".
xset s off

e2e_start_kuvra_on_clock "2026-03-02 09:09:30"
e2e_wait 30 "the window" e2e_viewable 'Kuvra 1\.0'
e2e_wait 40 "the record of 09:10" e2e_has_record 202603020910
[ "$(e2e_record_of 202603020910)" = 1 ] || e2e_fail "the locked session was recorded as '$(e2e_record_of 202603020910)'"
grep -q '/org/freedesktop/login1/session/auto org.freedesktop.DBus.Properties.Get' "$E2E_WORK/logind.out" ||
  e2e_fail "the program did not ask its session's LockedHint"
e2e_log "09:10 locked: 1"

# Unlocked; then the machine sleeps until 5 s before 09:15 and logind tells the resume.
e2e_logind SetLocked false
e2e_logind PrepareForSleep true
e2e_set_clock "2026-03-02 09:14:53"
sleep 2.5 # the faked clock reads its file again only after more than a second
e2e_logind PrepareForSleep false
e2e_wait 15 "the record of 09:15, on time after the resume" e2e_has_record 202603020915
[ "$(e2e_record_of 202603020915)" = 0 ] || e2e_fail "the unlocked session was recorded as '$(e2e_record_of 202603020915)'"
e2e_log "09:15 unlocked, after a resume: 0"

# A logind that takes the question and never answers costs one deadline: 09:20 is recorded.
e2e_logind SetStalled true
e2e_logind PrepareForSleep false
e2e_set_clock "2026-03-02 09:19:53"
sleep 2.5
e2e_logind PrepareForSleep false
e2e_wait 15 "the record of 09:20 with logind stalled" e2e_has_record 202603020920
[ "$(e2e_record_of 202603020920)" = 0 ] || e2e_fail "09:20 was recorded as '$(e2e_record_of 202603020920)'"
[ "$(tr -d '\r' <"$(e2e_file Kuvra.log)" | grep -c .)" -eq 3 ] ||
  e2e_fail "the log holds more than the three slots: $(cat "$(e2e_file Kuvra.log)")"
e2e_alive "$KUVRA_PID" || e2e_fail "the program ended"
e2e_log "ok"
