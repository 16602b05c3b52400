#!/usr/bin/env bash
# How soon a person sees the chart: from a press on the tray icon, from the program's start and
# from a press on the refresh button to the drawn chart, scrolled to today's row, under Xvfb,
# openbox and trayer on the real clock, with a full 91-day log. A frame watcher
# (frame_watch.cpp) grabs the chart pane's rectangle of the screen as fast as the X server
# answers and classes every frame (see there); beside it, the plain engine (plain_view.cpp)
# draws the unmodified page in the same run. Prints one "name value unit" line per figure.
#
# usage: scripts/measure/chart_speed.sh PROGRAM_FOLDER [RESTORES] [USER] [STATES] [SERIES_DIR]
#   PROGRAM_FOLDER  the folder of kuvra, kuvra-pane, 0.gif and 1.gif (a build's bin/)
#   RESTORES        hide/restore cycles (default 5)
#   USER            "root" (default, the engine's sandbox off) or an ordinary user's name (the
#                   sandbox on; created with useradd -m if missing)
#   STATES          "random" (default) or "today-zero" (today "0", every earlier slot "1")
#   SERIES_DIR      where the 50 ms screenshot series of the first restore goes (PNG)
root=$(cd "$(dirname "$0")/../.." && pwd)
program=$(cd "$1" && pwd)
restores=${2:-5}
user=${3:-root}
states=${4:-random}
series=${5:-}
tools=$root/build/measure
mkdir -p "$tools"
source "$root/tests/e2e/lib.sh"

g++ -O2 -std=c++20 "$root/scripts/measure/frame_watch.cpp" -lX11 -o "$tools/frame_watch"
# shellcheck disable=SC2046
g++ -O1 -std=c++20 -fPIC "$root/scripts/measure/plain_view.cpp" \
  $(pkg-config --cflags --libs Qt6WebEngineWidgets Qt6Widgets) -o "$tools/plain_view"

e2e_begin chart_speed "$program" "$(mktemp -d)"
figure() { echo "$1 $2 $3"; }
now_ms() { date +%s%3N; }
median() { sort -n | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

e2e_user_run_as "$user"
figure user "$user" ""
figure states "$states" ""

python3 "$root/scripts/measure/make_full_log.py" "$E2E_APP/Kuvra.log" 91 3000 "$states"
[ "$user" = root ] || chown "$user": "$E2E_APP/Kuvra.log"
cp "$E2E_APP/Kuvra.log" "$E2E_WORK/full.log"

start_kuvra() {
  # openbox places a new window by the pointer: the same place for every start.
  xdotool mousemove 640 400
  E2E_RUNS=$((E2E_RUNS + 1))
  (cd "$E2E_APP" && exec "${run_as[@]}" ./kuvra) >"$E2E_WORK/kuvra-$E2E_RUNS.out" 2>&1 &
  KUVRA_PID=$!
  E2E_PIDS+=("$KUVRA_PID")
}
stop_kuvra() { e2e_stop_tree "$KUVRA_PID"; }
pss_mb() { awk -v kb="$(e2e_tree_pss_kb "$KUVRA_PID")" 'BEGIN {printf "%.1f", kb / 1024}'; }

# watch NAME REFERENCE SERIES ACTION...: runs ACTION at time zero, in this shell, and leaves
# the watcher's report in $E2E_WORK/NAME.report (also in $report); frames before zero do not
# count.
watch() {
  local name=$1 reference=$2 shots=$3 line zero watcher settle=1500
  shift 3
  [ "$reference" != - ] || settle=${WATCH_SETTLE_MS:-15000}
  # shellcheck disable=SC2086
  coproc WATCH { exec "$tools/frame_watch" watch $pane "$reference" 60000 $settle $shots; }
  watcher=$WATCH_PID
  exec {watch_out}<&"${WATCH[0]}" {watch_in}>&"${WATCH[1]}"
  read -r line <&"$watch_out"
  zero=$(now_ms)
  # The watcher grabs from the moment it has zero on: it is told before the command runs, as
  # xdotool stays 100 ms after its click, and a watch begun once it has returned would miss
  # every frame of those 100 ms.
  echo "$zero" >&"$watch_in"
  "$@"
  exec {watch_in}>&-
  { echo "zero $zero"; cat <&"$watch_out"; } >"$E2E_WORK/$name.report"
  exec {watch_out}<&-
  wait "$watcher" 2>/dev/null || true
  report="$E2E_WORK/$name.report"
}
value() { awk -v k="$2" '$1 == k {print $2}' "$1"; }
frames_line() { awk '$1 == "frame" {printf " %s:%s:%s", $2, $3, $4}' "$1" | cut -c1-400; }
# reference NAME: what the chart pane shows now.
# shellcheck disable=SC2086
reference() { "$tools/frame_watch" grab $pane "$E2E_WORK/$1.ppm"; }
list() {
  local IFS=,
  echo "$*"
}

# find_pane: where the window's chart pane is now, and what it shows (the reference "chart").
find_pane() {
  window=$(e2e_main_window)
  eval "$(xwininfo -id "$window" | awk '/Absolute upper-left X:/ {print "wx=" $4}
    /Absolute upper-left Y:/ {print "wy=" $4} /Width:/ {print "ww=" $2} /Height:/ {print "wh=" $2}')"
  # The chart pane: the rows' background colour bounds it (today's empty slots, the labels).
  local box
  box=$("$tools/frame_watch" box D5E6FF "$wx" "$wy" "$ww" "$wh") ||
    e2e_fail "no chart rows in the window"
  # Without its top two rows, where the strip pane's edge may lie.
  read -r bx by bw bh <<<"$box"
  pane="$bx $((by + 2)) $bw $((bh - 2))"
  reference chart
}

# --- learn where the window's chart pane will be: one start, drawn, then stopped
start_kuvra
e2e_wait 60 "the window" e2e_viewable 'Kuvra 1\.0'
e2e_wait 90 "the chart to be drawn" e2e_window_has_colour 'Kuvra 1\.0' '#1F5FC8'
sleep 15
find_pane
stop_kuvra
cp "$E2E_WORK/full.log" "$E2E_APP/Kuvra.log"

# --- start: from the program's start to the drawn chart. The window manager may place the
# window a little elsewhere than at the first start: the chart is what then stays for 15 s.
watch start - "" start_kuvra
figure start_to_chart "$(value "$report" done)" ms
figure start_other_frames "$(value "$report" other_frames)" frames
e2e_log "start: $(frames_line "$report")"
e2e_wait 10 "the window" e2e_viewable 'Kuvra 1\.0'
find_pane
figure chart_pane "${pane// /,}" "x,y,w,h"
figure shown_pss "$(pss_mb)" MB

# --- restores: from a press on the tray icon to the drawn chart
point_at_tray() {
  local icon X Y WIDTH HEIGHT SCREEN WINDOW
  icon=$(e2e_tray_icons | head -n1)
  eval "$(xdotool getwindowgeometry --shell "$icon")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
}
hidden() { [ "$(e2e_map_state "$window")" = IsUnMapped ]; }
restore_ms=()
restore_other=0
restore_blank=0
hidden_pss=""
for ((i = 1; i <= restores; i++)); do
  xdotool windowminimize "$window"
  e2e_wait 20 "the window to hide" hidden
  sleep 3
  [ -n "$hidden_pss" ] || hidden_pss=$(pss_mb)
  shots=""
  if [ "$i" = 1 ] && [ -n "$series" ]; then
    mkdir -p "$series"
    rm -f "$series"/series-*.png
    shots=$series
  fi
  # The pointer on the icon first: the moment zero is the press itself, not the search for it.
  point_at_tray
  watch "restore-$i" "$E2E_WORK/chart.ppm" "$shots" xdotool click 1
  restore_ms+=("$(value "$report" done)")
  restore_other=$((restore_other + $(value "$report" other_frames)))
  restore_blank=$((restore_blank + $(value "$report" blank_frames)))
  e2e_log "restore $i: $(frames_line "$report")"
  if [ -n "$shots" ]; then
    for ppm in "$shots"/series-*.ppm; do convert "$ppm" "${ppm%.ppm}.png" && rm "$ppm"; done
    e2e_log "series in $shots"
  fi
done
figure hidden_pss "$hidden_pss" MB
figure restore_to_chart_median "$(printf '%s\n' "${restore_ms[@]}" | median)" ms
figure restore_to_chart_all "$(list "${restore_ms[@]}")" ms
figure restore_other_frames "$restore_other" frames
figure restore_blank_frames "$restore_blank" frames
sleep 2
figure restored_pss "$(pss_mb)" MB

# --- refresh: today's records flip their state, then the button is pressed; each press shows
# a chart different from the one before. The chart is what then stands for 5 s (a sample due
# meanwhile changes a cell, so no picture taken before could serve).
flip_today() {
  python3 - "$E2E_APP/Kuvra.log" <<'EOF'
import datetime, sys
path = sys.argv[1]
today = datetime.date.today().strftime("%Y%m%d")
lines = open(path, newline="").read().split("\r\n")
flipped = [l[:12] + ("1" if l[12] == "0" else "0") for l in lines if len(l) == 13 and l.startswith(today)]
with open(path, "a", newline="") as f:
    f.write("".join(l + "\r\n" for l in flipped))
EOF
}
# The pointer on the button first, as on the icon above.
point_at_refresh() {
  local id x y
  id=$(e2e_visible_window 'Kuvra 1\.0')
  x=$(xwininfo -id "$id" | awk '/Absolute upper-left X:/ {print $4}')
  y=$(xwininfo -id "$id" | awk '/Absolute upper-left Y:/ {print $4}')
  xdotool mousemove $((x + 50)) $((y + 12))
}
refresh_ms=()
refresh_other=0
for ((i = 1; i <= restores; i++)); do
  flip_today
  point_at_refresh
  WATCH_SETTLE_MS=5000 watch "refresh-$i" - "" xdotool click 1
  refresh_ms+=("$(value "$report" done)")
  refresh_other=$((refresh_other + $(value "$report" other_frames)))
  e2e_log "refresh $i: $(frames_line "$report")"
done
figure refresh_to_chart_median "$(printf '%s\n' "${refresh_ms[@]}" | median)" ms
figure refresh_to_chart_all "$(list "${refresh_ms[@]}")" ms
figure refresh_other_frames "$refresh_other" frames
stop_kuvra

# --- the plain engine drawing the unmodified page (as the last refresh wrote it) in the same
# place: once to learn its drawing, then timed
page_url="file://$E2E_APP/Kuvra.html#latest"
read -r px py pw ph <<<"$pane"
plain_start() {
  "${run_as[@]}" "$tools/plain_view" "$page_url" "$px" "$py" "$pw" "$ph" "$1" \
    >"$E2E_WORK/plain.out" 2>&1 &
  plain_pid=$!
  E2E_PIDS+=("$plain_pid")
}
plain_start 30
sleep 25
reference plain
wait "$plain_pid" || true
watch plain "$E2E_WORK/plain.ppm" "" plain_start 3
figure plain_engine_to_page "$(value "$report" done)" ms
figure plain_engine_other_frames "$(value "$report" other_frames)" frames
wait "$plain_pid" || true
plain_loaded=$(awk '/^loaded/ {print $2}' "$E2E_WORK/plain.out")
[ -z "$plain_loaded" ] ||
  figure plain_engine_load_finished "$((plain_loaded - $(value "$report" zero)))" ms
