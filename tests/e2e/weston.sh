#!/usr/bin/env bash
# A Wayland session (weston with XWayland, qt6-wayland installed, QT_QPA_PLATFORM unset): the
# program runs on X11 through XWayland, the chart is drawn inside its window, kuvra-pane shows no
# window of its own, and the refresh button redraws the chart with the new record.
# Usage: weston.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin weston "$1" "$2"
e2e_need weston Xwayland xprop
qt_wayland=$(compgen -G '/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so' || true)
[ -n "$qt_wayland" ] || e2e_skip "qt6-wayland is not installed (see scripts/packages.txt)"

outer=$DISPLAY
e2e_start_weston_xwayland
export DISPLAY=$E2E_XWAYLAND_DISPLAY
e2e_log "weston on $outer, XWayland on $DISPLAY"

e2e_start_kuvra_on_clock "2026-03-02 09:04:40" -u QT_QPA_PLATFORM \
  WAYLAND_DISPLAY="$E2E_WAYLAND_SOCKET" XDG_SESSION_TYPE=wayland
# Found on XWayland's display at all: the window is an X11 window, not a Wayland one.
e2e_wait 60 "the window on XWayland" e2e_viewable 'Kuvra 1\.0'
e2e_wait 60 "the chart inside the window" e2e_window_has_colour 'Kuvra 1\.0' '#D5E6FF'
pane=$(e2e_child_pid "$KUVRA_PID" kuvra-pane)
[ -n "$pane" ] || e2e_fail "no kuvra-pane under the program"
shown=$(e2e_window_pids_shown "$pane")
[ -z "$shown" ] || e2e_fail "kuvra-pane shows windows of its own: $shown"
DISPLAY=$outer import -window root "$E2E_SHOTS/weston-chart.png"
e2e_log "screenshot $E2E_SHOTS/weston-chart.png"

e2e_expect_record "2026-03-02 09:05" 0
# 0.gif (#1F5FC8) is the 09:05 cell: only the refreshed chart has it.
e2e_rows_have_colour 'Kuvra 1\.0' '#1F5FC8' && e2e_fail "a state picture before any record"
e2e_click_in 'Kuvra 1\.0' 50 12
e2e_wait 30 "the refreshed chart with the 09:05 cell" e2e_rows_have_colour 'Kuvra 1\.0' '#1F5FC8'
shown=$(e2e_window_pids_shown "$(e2e_child_pid "$KUVRA_PID" kuvra-pane)")
[ -z "$shown" ] || e2e_fail "kuvra-pane shows windows of its own after the refresh: $shown"
sleep 1
DISPLAY=$outer import -window root "$E2E_SHOTS/weston-refreshed.png"
e2e_log "screenshot $E2E_SHOTS/weston-refreshed.png"
e2e_alive "$KUVRA_PID" || e2e_fail "the program ended"
e2e_log "ok"
