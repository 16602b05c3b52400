#!/usr/bin/env bash
# The real xscreensaver daemon: the due seconds record "0" while it is off, "1" after
# xscreensaver-command -activate has blanked the screen, and "0" again after -deactivate.
# Usage: xscreensaver.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin xscreensaver "$1" "$2"
e2e_need xscreensaver xscreensaver-command xprop

# Its state, as it publishes it on the root window: the first number is 0 while it is off.
saver_state() { xprop -root _SCREENSAVER_STATUS 2>/dev/null | sed -n 's/.* = \([0-9]*\),.*/\1/p'; }
saver_off() { [ "$(saver_state)" = 0 ]; }
saver_on() { [ -n "$(saver_state)" ] && [ "$(saver_state)" != 0 ]; }

e2e_spawn xscreensaver xscreensaver -no-splash
e2e_wait 30 "xscreensaver to publish its state" saver_off
# The X server's own saver stays out of it: xscreensaver is the only one that can say "1".
xset s off

e2e_start_kuvra_on_clock "2026-03-02 09:09:40"
e2e_wait 30 "the window" e2e_viewable 'Kuvra 1\.0'
e2e_expect_record "2026-03-02 09:10" 0

xscreensaver-command -activate >/dev/null
e2e_wait 30 "xscreensaver to blank the screen" saver_on
e2e_shot xscreensaver-blanked 0.5
e2e_expect_record "2026-03-02 09:15" 1

xscreensaver-command -deactivate >/dev/null
e2e_wait 30 "xscreensaver to unblank the screen" saver_off
e2e_expect_record "2026-03-02 09:20" 0
e2e_alive "$KUVRA_PID" || e2e_fail "the program ended"
e2e_log "ok"
