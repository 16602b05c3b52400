#!/usr/bin/env bash
# With no way to ask (an X server without the screen-saver extension, no session bus), the
# program still starts, draws its chart and records the due second 09:10:00 as "0", even while
# the server's own screen saver runs.
# Usage: no_screensaver_service.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
E2E_XVFB_ARGS="-extension MIT-SCREEN-SAVER"
E2E_NO_BUS=1
source "$(dirname "$0")/lib.sh"
e2e_begin no_screensaver_service "$1" "$2"

# The guard reads the server's list first: a missing or failing xdpyinfo fails the test.
extensions=$(xdpyinfo -queryExtensions) || e2e_fail "xdpyinfo could not list the server's extensions"
grep -q 'number of extensions' <<<"$extensions" || e2e_fail "xdpyinfo printed no extension list"
if grep -q MIT-SCREEN-SAVER <<<"$extensions"; then
  e2e_fail "the X server still offers the screen-saver extension"
fi
xset s activate
e2e_start_kuvra "2026-03-02 09:09:45"
e2e_wait 30 "the window" e2e_viewable 'Kuvra 1\.0'
e2e_wait 60 "the chart to be drawn" e2e_window_has_colour 'Kuvra 1\.0' '#D5E6FF'
xset s activate
e2e_wait 30 "the record of 09:10" e2e_log_has '^20260302091'
grep -q $'^2026030209100\r$' "$(e2e_file Kuvra.log)" ||
  e2e_fail "09:10 was not recorded as not running: $(od -c "$(e2e_file Kuvra.log)" | head -n2)"
e2e_alive "$KUVRA_PID" || e2e_fail "the program ended"
e2e_log "ok"
