#!/usr/bin/env bash
# How soon the chart is seen: from a press on the tray icon (also the first press after a window
# hidden at once after the start), and from the program's start, to
# today's row of the chart on the screen, read from the window's own pixels every 5 ms
# (frame_watch.cpp with FRAME_WATCH_WINDOW or FRAME_WATCH_TITLE, which works where the screen
# itself cannot be read), with a full 91-day log on the real clock. SESSION "x11": Xvfb, openbox and trayer; "weston": a Wayland session
# (weston with XWayland, QT_QPA_PLATFORM unset, WAYLAND_DISPLAY set), where the window cannot
# be hidden (weston's frame has no minimise button, and there is no notification area), so only
# the starts are measured.
# Prints one "name value unit" line per figure.
#
# usage: scripts/measure/restore_speed.sh PROGRAM_FOLDER [RESTORES] [SESSION] [USER]
#   PROGRAM_FOLDER  the folder of kuvra, kuvra-pane, 0.gif and 1.gif (a build's bin/)
#   RESTORES        hide/restore cycles, and starts (default 7)
#   SESSION         "x11" (default) or "weston"
#   USER            "root" (default, the engine's sandbox off) or an ordinary user's name
root=$(cd "$(dirname "$0")/../.." && pwd)
program=$(cd "$1" && pwd)
restores=${2:-7}
session=${3:-x11}
user=${4:-root}
tools=$root/build/measure
mkdir -p "$tools"
source "$root/tests/e2e/lib.sh"
g++ -O2 -std=c++20 "$root/scripts/measure/frame_watch.cpp" -lX11 -o "$tools/frame_watch"

e2e_begin restore_speed "$program" "$(mktemp -d)"
figure() { echo "$1 $2 $3"; }
median() { sort -n | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
list() {
  local IFS=,
  echo "$*"
}
figure session "$session" ""
figure user "$user" ""

session_env=()
if [ "$session" = weston ]; then
  e2e_need weston Xwayland
  e2e_start_weston_xwayland
  export DISPLAY=$E2E_XWAYLAND_DISPLAY
  session_env=(-u QT_QPA_PLATFORM WAYLAND_DISPLAY="$E2E_WAYLAND_SOCKET" XDG_SESSION_TYPE=wayland)
fi

e2e_user_run_as "$user"
python3 "$root/scripts/measure/make_full_log.py" "$E2E_WORK/full.log" 91 3000 random
start_kuvra() {
  cp "$E2E_WORK/full.log" "$E2E_APP/Kuvra.log"
  [ "$user" = root ] || chown "$user": "$E2E_APP/Kuvra.log"
  xdotool mousemove 640 400
  E2E_RUNS=$((E2E_RUNS + 1))
  (cd "$E2E_APP" && exec "${run_as[@]}" env "${session_env[@]}" ./kuvra) \
    >"$E2E_WORK/kuvra-$E2E_RUNS.out" 2>&1 &
  KUVRA_PID=$!
  E2E_PIDS+=("$KUVRA_PID")
}
stop_kuvra() { e2e_stop_tree "$KUVRA_PID"; }
# watch ACTION...: runs ACTION at the moment zero and leaves frame_watch's report in $report.
watch() {
  # shellcheck disable=SC2086
  coproc WATCH { FRAME_WATCH_EVERY_MS=5 exec "$tools/frame_watch" watch $today "$E2E_WORK/today.ppm" 10000 1000; }
  local watcher=$WATCH_PID zero
  exec {watch_out}<&"${WATCH[0]}" {watch_in}>&"${WATCH[1]}"
  read -r _ <&"$watch_out"
  zero=$(date +%s%3N)
  # The watcher grabs from the moment it has zero on: it is told before the command runs, as
  # xdotool stays 100 ms after its click, and a watch begun once it has returned would miss
  # every frame of those 100 ms.
  echo "$zero" >&"$watch_in"
  "$@"
  exec {watch_in}>&-
  report=$(cat <&"$watch_out")
  exec {watch_out}<&-
  wait "$watcher" 2>/dev/null || true
}
done_of() { awk '$1 == "done" {print $2}' <<<"$report"; }
frames_of() { awk '$1 == "frame" {printf " %s:%s", $2, $3}' <<<"$report" | cut -c1-300; }

# --- where today's row is in the window, and what it shows
start_kuvra
e2e_wait 60 "the window" e2e_viewable 'Kuvra 1\.0'
e2e_wait 90 "the chart to be drawn" e2e_window_has_colour 'Kuvra 1\.0' '#1F5FC8'
sleep 10
window=$(e2e_main_window)
export FRAME_WATCH_WINDOW=$window
eval "$(xwininfo -id "$window" | awk '/Width:/ {print "ww=" $2} /Height:/ {print "wh=" $2}')"
# Today's row: the last of the rows, whose background colour bounds the chart.
read -r bx by bw bh <<<"$("$tools/frame_watch" box D5E6FF 0 0 "$ww" "$wh")" ||
  e2e_fail "no chart rows in the window"
today="$bx $((by + bh - 19)) $bw 19"
figure today_row "${today// /,}" "x,y,w,h in the window"
# shellcheck disable=SC2086
"$tools/frame_watch" grab $today "$E2E_WORK/today.ppm"
stop_kuvra
unset FRAME_WATCH_WINDOW

# --- starts: from the program's start to today's row
start_ms=()
for ((run = 1; run <= restores; run++)); do
  FRAME_WATCH_TITLE='Kuvra 1.0' watch start_kuvra
  start_ms+=("$(done_of)")
  e2e_log "start $run: $(done_of) ms; frames $(frames_of)"
  e2e_wait 60 "the window" e2e_viewable 'Kuvra 1\.0'
  sleep 10
  [ "$run" = "$restores" ] || stop_kuvra
done
figure start_to_today_median "$(printf '%s\n' "${start_ms[@]}" | median)" ms
figure start_to_today_all "$(list "${start_ms[@]}")" ms
if [ "$session" = weston ]; then
  figure kuvra_lines "$(grep -c . "$E2E_WORK/kuvra-$E2E_RUNS.out" || true)" lines
  exit 0
fi
window=$(e2e_main_window)
export FRAME_WATCH_WINDOW=$window

hidden() { [ "$(e2e_map_state "$window")" = IsUnMapped ]; }
restore_ms=()
for ((run = 1; run <= restores; run++)); do
  xdotool windowminimize "$window"
  e2e_wait 20 "the window to hide" hidden
  sleep 3
  # The pointer on the icon first: the moment zero is the press itself.
  icon=$(e2e_tray_icons | head -n1)
  eval "$(xdotool getwindowgeometry --shell "$icon")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  watch xdotool click 1
  restore_ms+=("$(done_of)")
  e2e_log "restore $run: $(done_of) ms (readable $(awk '$1 == "readable" {print $2}' <<<"$report") ms); frames $(frames_of)"
  e2e_wait 20 "the window back" e2e_viewable 'Kuvra 1\.0'
  sleep 2
done
figure restore_to_today_median "$(printf '%s\n' "${restore_ms[@]}" | median)" ms
figure restore_to_today_all "$(list "${restore_ms[@]}")" ms

# --- the first restore of a window put into the tray at once after the start, before its chart
# was drawn (as a user who starts the program at login and hides it does)
quick_ms=()
for ((run = 1; run <= restores; run++)); do
  stop_kuvra
  start_kuvra
  e2e_wait 60 "the window" e2e_viewable 'Kuvra 1\.0'
  window=$(e2e_main_window)
  export FRAME_WATCH_WINDOW=$window
  xdotool windowminimize "$window"
  e2e_wait 20 "the window to hide" hidden
  sleep 5
  icon=$(e2e_tray_icons | head -n1)
  eval "$(xdotool getwindowgeometry --shell "$icon")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  watch xdotool click 1
  quick_ms+=("$(done_of)")
  e2e_log "first restore after a hide at the start $run: $(done_of) ms; frames $(frames_of)"
  e2e_wait 20 "the window back" e2e_viewable 'Kuvra 1\.0'
done
figure first_restore_after_quick_hide_median "$(printf '%s\n' "${quick_ms[@]}" | median)" ms
figure first_restore_after_quick_hide_all "$(list "${quick_ms[@]}")" ms
figure kuvra_lines "$(grep -c . "$E2E_WORK/kuvra-$E2E_RUNS.out" || true)" lines
