#!/usr/bin/env bash
# A refresh that fails says so in a box with its text; while the box waits for its answer, the
# slots go on being recorded, and SIGTERM still ends the program.
# Usage: failure_box_records.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin failure_box_records "$1" "$2"

e2e_start_kuvra_on_clock "2026-03-02 09:04:40"
e2e_wait 30 "the window" e2e_viewable 'Kuvra 1\.0'
e2e_wait 30 "the first page" test -s "$(e2e_file Kuvra.html)"
# The page cannot be written where a folder stands at its name: the refresh fails.
rm -f "$(e2e_file Kuvra.html)"
mkdir "$(e2e_file Kuvra.html)"
e2e_click_in 'Kuvra 1\.0' 50 12
e2e_wait 30 "the failure's box" e2e_viewable 'Kuvra'
box=$(e2e_visible_window 'Kuvra')
e2e_shot failure-box 0.5
# The box has its text and its button: a box of some width and height, not an empty frame.
eval "$(xdotool getwindowgeometry --shell "$box")"
[ "$WIDTH" -gt 100 ] && [ "$HEIGHT" -gt 60 ] || e2e_fail "the box is ${WIDTH}x$HEIGHT"
# Painted: the dialog's own grey, its black text and the warning icon's yellow.
for colour in '#EFEFEF' '#000000' '#FFFF00'; do
  e2e_window_has_colour 'Kuvra' "$colour" || e2e_fail "the box is not painted: no $colour in it"
done
e2e_expect_record "2026-03-02 09:05" 0
e2e_expect_record "2026-03-02 09:10" 0
e2e_viewable 'Kuvra' || e2e_fail "the box went away by itself"
kill -TERM "$KUVRA_PID"
e2e_wait 20 "the program to end on SIGTERM" bash -c "! kill -0 $KUVRA_PID"
e2e_log "ok"
