#!/usr/bin/env bash
# The chart pane draws the chart: the pane host's drawing read pixel by pixel at known slots
# (the cells, the hour ruler, today's row) at the page's own width and wider, with a user's own
# 0.gif in another colour, and the page as written beside a plain view of it where it reaches
# the engine unchanged (see tests/panes/chart_drawing_check.cpp).
# Usage: chart_drawing.sh PROGRAM_FOLDER SCREENSHOT_FOLDER CHECK_PROGRAM
source "$(dirname "$0")/lib.sh"
# Wide enough for a pane of 6 pixels a cell.
export VD_SCREEN=1920x1200x24
e2e_begin chart_drawing "$1" "$2"
check=$3
command -v convert >/dev/null || e2e_fail "ImageMagick's convert is needed"

# The pictures beside the page: the program's 1.gif and a 2 x 12 0.gif of the user's own, in
# two colours so that a picture drawn shifted or scaled shows.
convert -size 2x12 xc:'#C8321E' -fill '#1E9646' -draw 'point 1,0 point 0,11' "$E2E_APP/0.gif"
cp "$1/1.gif" "$E2E_APP/1.gif"
out=$2/chart_drawing
mkdir -p "$out"
(cd "$E2E_APP" && exec "$check" "$E2E_APP" "$out") >"$E2E_WORK/kuvra-check.out" 2>&1 &
E2E_PIDS+=($!)
status=0
wait $! || status=$?
grep -E '^(ok|FAIL|all|some)' "$E2E_WORK/kuvra-check.out" >&2 || true
[ "$status" = 0 ] || e2e_fail "the pane's drawing differs from the page's (pictures in $out)"
e2e_log "ok"
