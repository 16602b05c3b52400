#!/usr/bin/env bash
# The real mate-screensaver daemon on the session bus: the due seconds record "0" while it is
# off, "1" after mate-screensaver-command -a, and "0" again after -d.
# Usage: mate_screensaver.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin mate_screensaver "$1" "$2"
e2e_need mate-screensaver mate-screensaver-command

saver_says() { mate-screensaver-command -q 2>/dev/null | grep -q "is $1"; }

e2e_spawn mate-screensaver mate-screensaver --no-daemon
e2e_wait 30 "mate-screensaver on the bus" saver_says inactive
# The X server's own saver stays out of it: only the service can say "1".
xset s off

e2e_start_kuvra_on_clock "2026-03-02 09:09:40"
e2e_wait 30 "the window" e2e_viewable 'Kuvra 1\.0'
e2e_expect_record "2026-03-02 09:10" 0

mate-screensaver-command -a >/dev/null
e2e_wait 30 "mate-screensaver to be active" saver_says active
e2e_shot mate-screensaver-active 0.5
e2e_expect_record "2026-03-02 09:15" 1

mate-screensaver-command -d >/dev/null
e2e_wait 30 "mate-screensaver to be inactive" saver_says inactive
e2e_expect_record "2026-03-02 09:20" 0
e2e_alive "$KUVRA_PID" || e2e_fail "the program ended"
e2e_log "ok"
