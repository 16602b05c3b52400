#!/usr/bin/env bash
# With the X server's screen saver on, the due second 09:10:00 records "1".
# Usage: record_screensaver.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin record_screensaver "$1" "$2"

xset s activate
e2e_start_kuvra "2026-03-02 09:09:45"
e2e_wait 30 "the window" e2e_viewable 'Kuvra 1\.0'
xset s activate
e2e_wait 30 "the record of 09:10" e2e_log_has '^20260302091'
grep -q '^2026030209101' "$(e2e_file Kuvra.log)" ||
  e2e_fail "09:10 was not recorded as screen saver: $(cat "$(e2e_file Kuvra.log)")"
xset s reset
e2e_log "ok"
