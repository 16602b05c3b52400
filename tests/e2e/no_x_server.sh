#!/usr/bin/env bash
# With no X server to reach, the program still starts and records, with empty panes, and says
# why in one line, and in one more what it records with no screen-saver service either: first with no display at all, then in a Wayland session without XWayland
# (weston), where its window is a Wayland window.
# Usage: no_x_server.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin no_x_server "$1" "$2"
e2e_need weston

said() { grep -q "^kuvra: no X server is reachable (DISPLAY is not set): the chart and strip panes stay empty; recording goes on$" "$E2E_WORK/kuvra-$E2E_RUNS.out"; }
no_pane_host() { [ -z "$(e2e_child_pid "$KUVRA_PID" kuvra-pane)" ]; }

e2e_start_kuvra_on_clock "2026-03-02 09:09:40" -u DISPLAY -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE
e2e_wait 30 "the line that says why" said
[ "$(grep -c 'no X server' "$E2E_WORK/kuvra-$E2E_RUNS.out")" -eq 1 ] || e2e_fail "said more than once"
# Nor is there a screen-saver service on the test's bus: what will be recorded is said once.
[ "$(grep -c '^kuvra: neither an X server nor a screen-saver service to ask: every slot is recorded "0" (in use)' \
  "$E2E_WORK/kuvra-$E2E_RUNS.out")" -eq 1 ] ||
  e2e_fail "what is recorded with nothing to ask was not said once: $(cat "$E2E_WORK/kuvra-$E2E_RUNS.out")"
e2e_expect_record "2026-03-02 09:10" 0
e2e_alive "$KUVRA_PID" || e2e_fail "the program ended without a display"
no_pane_host || e2e_fail "kuvra-pane runs with no X server to embed its windows in"
vd_end "$KUVRA_PID"

# A Wayland session without XWayland: the window on Wayland, drawn by weston, panes empty.
e2e_start_weston
e2e_start_kuvra_on_clock "2026-03-02 09:14:40" -u DISPLAY -u QT_QPA_PLATFORM \
  WAYLAND_DISPLAY="$E2E_WAYLAND_SOCKET" XDG_SESSION_TYPE=wayland
e2e_wait 30 "the line that says why" said
# The window's grey background (#E0E0E0) in weston's output on the test's X server.
weston_shows_window() {
  local colours
  colours=$(import -window root png:- 2>/dev/null | convert png:- -format %c histogram:info:-) ||
    return 1
  grep -qi '#E0E0E0' <<<"$colours"
}
e2e_wait 30 "the window in weston" weston_shows_window
e2e_shot no-x-server-wayland 1
e2e_expect_record "2026-03-02 09:15" 0
e2e_alive "$KUVRA_PID" || e2e_fail "the program ended on Wayland"
no_pane_host || e2e_fail "kuvra-pane runs with no X server to embed its windows in"
e2e_log "ok"
