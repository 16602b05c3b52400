#!/usr/bin/env bash
# The chart's tips under a real pointer, in the real pane embedded in the window: resting on a
# cell shows its date, its slot's start and end and its state (an empty cell's "記録なし" too),
# and on a row's date that day's time in use with its first use and the end of its last, in the
# window's language. Screenshots of each tip.
# Usage: chart_tips.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin chart_tips "$1" "$2"

# Today, 2026-03-02: in use 09:05 to 09:55 and 11:00 to 12:55, the screen saver 10:00 to 10:55,
# in use once more at 18:40: 36 slots, 3 hours (the date's tip: 使用 3時間 (09:05〜18:45)).
# 2026-02-27: in use 08:00 to 08:25, 30 minutes. 2026-03-01: nothing.
record() { printf '%s%s\r\n' "$1" "$2"; }
{
  for m in 00 05 10 15 20 25; do record "2026022708$m" 0; done
  for h in 09 10 11 12; do
    for m in 00 05 10 15 20 25 30 35 40 45 50 55; do
      [ "$h$m" = 0900 ] && continue
      if [ "$h" = 10 ]; then record "20260302$h$m" 1; else record "20260302$h$m" 0; fi
    done
  done
  record 202603021840 0
} >"$(e2e_file Kuvra.log)"

e2e_start_kuvra "2026-03-02 19:00:10"
e2e_wait 30 "the window" e2e_viewable 'Kuvra 1\.0'
e2e_wait 60 "the chart to be drawn" e2e_window_has_colour 'Kuvra 1\.0' '#1F5FC8'
id=$(e2e_visible_window 'Kuvra 1\.0')
xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true
sleep 1

# Where the chart is: the last pixel of 0.gif's colour, bottom right, is in today's 18:40 cell.
pixels=$(import -window "$id" png:- | convert png:- txt:-)
last=$(grep -i '#1F5FC8' <<<"$pixels" | tail -n1 | cut -d: -f1 || true)
[ -n "$last" ] || e2e_fail "no cell in use is drawn"
wx=$(xwininfo -id "$id" | awk '/Absolute upper-left X:/ {print $4}')
wy=$(xwininfo -id "$id" | awk '/Absolute upper-left Y:/ {print $4}')
cell_x=$((wx + ${last%,*}))
row_y=$((wy + ${last#*,} - 6))
# x of the cell of slot "hhmm" in a row: two pixels a slot, 18:40 being slot 224.
slot_x() { echo $((cell_x + ((10#${1:0:2} * 12 + 10#${1:2:2} / 5) - 224) * 2)); }
date_x=$((wx + 30))

# The tip windows of the pane helper: top-level, mapped, not the embedded panes.
tip_window() {
  local w
  for w in $(xwininfo -root -children | awk '$1 ~ /^0x/ && /"kuvra-pane"\)/ {print $1}'); do
    [ "$(e2e_map_state "$w")" = IsViewable ] && echo "$w"
  done | head -n1
}
no_tip() { [ -z "$(tip_window)" ]; }
has_tip() { [ -n "$(tip_window)" ]; }

# hover NAME X Y: the pointer leaves the chart, then comes to rest on (X, Y) as a hand brings it,
# a few small moves; the tip that shows there is cropped into NAME.png (TIP_W, TIP_H: its size).
hover() {
  local name=$1 x=$2 y=$3 step X Y WIDTH HEIGHT SCREEN WINDOW
  xdotool mousemove "$wx" $((wy - 40))
  e2e_wait 10 "the last tip to go" no_tip
  for step in 6 4 2 0; do xdotool mousemove $((x - step)) "$y"; sleep 0.05; done
  TIP=
  e2e_wait_quietly 6 has_tip || true
  sleep 0.5
  TIP=$(tip_window)
  [ -n "$TIP" ] || return 0
  eval "$(xdotool getwindowgeometry --shell "$TIP")"
  TIP_W=$WIDTH TIP_H=$HEIGHT
  # Near the pointer, below it, as a tip shows.
  ((X >= x - 20 && X <= x + 40 && Y >= y && Y <= y + 60)) ||
    e2e_fail "the $name tip is at $X,$Y, away from the pointer at $x,$y"
  import -window "$TIP" "$E2E_WORK/tip.png"
  import -window root "$E2E_SHOTS/$name.png"
  convert "$E2E_SHOTS/$name.png" -crop "$((TIP_W + 300))x$((TIP_H + 80))+$((X - 150))+$((Y - 50))" +repage \
    "$E2E_SHOTS/$name.png"
  e2e_log "tip $name: ${TIP_W}x$TIP_H at $X,$Y; screenshot $E2E_SHOTS/$name.png"
}

mkdir -p "$E2E_SHOTS/chart_tips"
hover chart_tips/cell-1100 "$(slot_x 1100)" "$row_y"
[ -n "$TIP" ] || e2e_fail "no tip over the 11:00 cell"
cp "$E2E_WORK/tip.png" "$E2E_WORK/tip-1100.png"
cell_w=$TIP_W
hover chart_tips/cell-1030 "$(slot_x 1030)" "$row_y"
[ -n "$TIP" ] || e2e_fail "no tip over the 10:30 cell (screen saver)"
cp "$E2E_WORK/tip.png" "$E2E_WORK/tip-1030.png"
saver_w=$TIP_W
hover chart_tips/cell-1100-again "$(slot_x 1100)" "$row_y"
[ -n "$TIP" ] || e2e_fail "no tip over the 11:00 cell the second time"
# The same cell shows the same tip, another cell another one.
compare -metric AE "$E2E_WORK/tip-1100.png" "$E2E_WORK/tip.png" null: 2>/dev/null ||
  e2e_fail "the 11:00 tip changed between two hovers"
compare -metric AE "$E2E_WORK/tip-1030.png" "$E2E_WORK/tip.png" null: 2>/dev/null &&
  e2e_fail "the 10:30 and the 11:00 cells show the same tip"
hover chart_tips/cell-empty "$(slot_x 1500)" "$row_y"
[ -n "$TIP" ] || e2e_fail "no tip over the empty 15:00 cell"
compare -metric AE "$E2E_WORK/tip-1100.png" "$E2E_WORK/tip.png" null: 2>/dev/null &&
  e2e_fail "the empty 15:00 and the 11:00 cells show the same tip"
empty_w=$TIP_W

hover chart_tips/date-today "$date_x" "$row_y"
[ -n "$TIP" ] || e2e_fail "no tip over today's date"
today_w=$TIP_W
hover chart_tips/date-unused "$date_x" $((row_y - 20))
[ -n "$TIP" ] || e2e_fail "no tip over the date of 2026/03/01"
unused_w=$TIP_W
hover chart_tips/date-halfhour "$date_x" $((row_y - 60))
[ -n "$TIP" ] || e2e_fail "no tip over the date of 2026/02/27"
halfhour_w=$TIP_W
# "使用 3時間 (09:05〜18:45)" is wider than "使用 30分 (08:00〜08:30)", wider than "使用なし";
# "2026/03/02 10:30〜10:35 スクリーンセーバー" wider than "2026/03/02 11:00〜11:05 使用中" and
# "… 15:00〜15:05 記録なし", both wider than "使用なし".
((today_w > halfhour_w && halfhour_w > unused_w && saver_w > cell_w && saver_w > empty_w &&
  cell_w > unused_w && empty_w > unused_w)) ||
  e2e_fail "tip widths: today $today_w, 2026/02/27 $halfhour_w, 2026/03/01 $unused_w, cells $cell_w (in use), $saver_w (saver), $empty_w (empty)"
# The tips are the pane's own: the page on disk is the writer's, without a title anywhere.
! grep -q 'title=' "$(e2e_file Kuvra.html)" || e2e_fail "Kuvra.html holds a tip"
grep -q $'^<td><font style="color:#2D394A; font-size:13px; margin:2px;">2026/03/02</font></td>\r$' \
  "$(e2e_file Kuvra.html)" || e2e_fail "today's label line in Kuvra.html is not the writer's"
e2e_alive "$KUVRA_PID" || e2e_fail "the program ended"
e2e_log "ok"
