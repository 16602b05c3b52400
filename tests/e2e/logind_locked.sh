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

e2e_start_kuvra_on_clock "2026-03-02 09:09:40"
e2e_wait 30 "the window" e2e_viewable 'Kuvra 1\.0'
e2e_expect_record "2026-03-02 09:10" 1
grep -q '/org/freedesktop/login1/session/auto org.freedesktop.DBus.Properties.Get' "$E2E_WORK/logind.out" ||
  e2e_fail "the program did not ask its session's LockedHint"

# Unlocked; then the machine sleeps until 6 s before 09:15 and logind tells the resume
# (e2e_expect_record: PrepareForSleep true, the clock moved, PrepareForSleep false). The alarm
# armed before the sleep would ring minutes late: 09:15 comes in time only if the resume is
# heard.
e2e_logind SetLocked false
e2e_expect_record "2026-03-02 09:15" 0

# A logind that takes the question and never answers costs one deadline: 09:20 is recorded.
e2e_logind SetStalled true
e2e_expect_record "2026-03-02 09:20" 0
[ "$(tr -d '\r' <"$(e2e_file Kuvra.log)" | grep -c .)" -eq 3 ] ||
  e2e_fail "the log holds more than the three slots: $(cat "$(e2e_file Kuvra.log)")"
e2e_alive "$KUVRA_PID" || e2e_fail "the program ended"
e2e_log "ok"
