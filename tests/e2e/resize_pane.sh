#!/usr/bin/env bash
# Resizing the window resizes only the chart pane, to the outer size less 100 x 1200 twips
# (15 twips a pixel here), and the chart stays inside it; the button and the strip keep their
# places and sizes. The first showing counts the window manager's frame too. In a small window,
# today's row stays in view.
# Usage: resize_pane.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin resize_pane "$1" "$2"

e2e_start_kuvra "2026-03-02 10:00:10"
e2e_wait 30 "the window" e2e_viewable 'Kuvra 1\.0'
e2e_wait 60 "the chart to be drawn" e2e_window_has_colour 'Kuvra 1\.0' '#D5E6FF'
window=$(e2e_main_window)

# The pane host's two windows inside the program's window, as "WIDTHxHEIGHT+X+Y" relative to it.
# The chart's place is taken from absolute positions: it may lie in a window of the pane's own.
chart_pane() {
  local wx wy
  wx=$(xwininfo -id "$window" | awk '/Absolute upper-left X:/ {print $4}')
  wy=$(xwininfo -id "$window" | awk '/Absolute upper-left Y:/ {print $4}')
  xwininfo -tree -id "$window" | awk -v wx="$wx" -v wy="$wy" '/"kuvra-pane": \("kuvra-pane"/ {
      split($(NF-1), size, "+"); split($NF, at, "+")
      if (size[1] != "401x25") printf "%s+%d+%d\n", size[1], at[2] - wx, at[3] - wy }' | head -n1
}
strip_pane() { xwininfo -tree -id "$window" | awk '/"kuvra-pane": \("kuvra-pane"/ {print $(NF-1)}' | grep -c '^401x25+104+0$'; }
# The outer size: the client area plus the frame the window manager reports.
expected_chart() {
  local w h left right top bottom
  w=$(xwininfo -id "$window" | awk '/^  Width:/ {print $2}')
  h=$(xwininfo -id "$window" | awk '/^  Height:/ {print $2}')
  read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  echo "$(( ((w + left + right) * 15 - 100) / 15 ))x$(( ((h + top + bottom) * 15 - 1200) / 15 ))+0+24"
}
chart_as_expected() { [ "$(chart_pane)" = "$(expected_chart)" ]; }

e2e_wait 10 "the chart pane at the outer size at the first showing" chart_as_expected
[ "$(strip_pane)" -eq 1 ] || e2e_fail "the strip pane is not 401x25 at 104,0"

for size in "900 600" "500 300" "760 520"; do
  read -r width height <<<"$size"
  xdotool windowsize "$window" "$width" "$height"
  e2e_wait 10 "the chart pane after resizing to $width x $height (have $(chart_pane), want $(expected_chart))" \
    chart_as_expected
  [ "$(strip_pane)" -eq 1 ] || e2e_fail "the strip pane moved or changed size at $width x $height"
done
e2e_wait 30 "the chart drawn in the resized pane" e2e_window_has_colour 'Kuvra 1\.0' '#D5E6FF'
e2e_shot resized-window 1

# A large window: the chart widens to the pane in whole pixels a cell. At 1240 x 820 the pane is
# about 1230 px wide: 3 px a cell, rows (label and cells) 79 + 864 px wide, against 655 px at
# the page's own size.
rows_width() {
  import -window "$window" png:- 2>/dev/null |
    convert png:- -fill black +opaque '#D5E6FF' -trim -format '%w' info:-
}
wide_rows() { [ "$(rows_width)" -ge 900 ]; }
xdotool windowsize "$window" 1240 820
e2e_wait 10 "the chart pane at 1240 x 820" chart_as_expected
e2e_wait 30 "the chart widened to the pane (rows $(rows_width) px wide)" wide_rows
e2e_shot large-window 1

# A small window: the chart's view keeps today's row, whose date is marked (#FFE08A), in view.
xdotool windowsize "$window" 380 260
e2e_wait 10 "the chart pane at 380 x 260" chart_as_expected
e2e_wait 30 "today's row in view in the small window" e2e_window_has_colour 'Kuvra 1\.0' '#FFE08A'
e2e_shot small-window 1
e2e_log ok
