#!/usr/bin/env bash
# The checks the desktop tests stand on, on a settled desktop under the tests' own shell options
# (pipefail): the notification area is found however long the window tree has grown; a window
# that a check did not find fails the check at once (xwininfo, given an empty id, would wait for a
# click for ever); and ending a pid that is no longer this test's child (as one that ended and was
# handed to another process) leaves that process alone.
# Usage: desktop_checks.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin desktop_checks "$1" "$2"
e2e_need xmessage

# A tree of several writes of xwininfo's: a few more top-level windows beside openbox's and trayer's.
for i in 1 2 3 4 5 6; do
  e2e_spawn "message-$i" xmessage -name "kuvra-check-$i" "window $i"
done
tree_bytes() { xwininfo -root -tree 2>/dev/null | wc -c; }
long_tree() { [ "$(tree_bytes)" -gt 8192 ]; }
e2e_wait 20 "a window tree of more than 8 KiB" long_tree
e2e_log "window tree: $(tree_bytes) bytes"
found=0
for i in $(seq 40); do
  if vd_tray_up && [ -n "$(e2e_tray_panel)" ]; then found=$((found + 1)); fi
done
[ "$found" -eq 40 ] || e2e_fail "the notification area was found in $found of 40 looks"
e2e_log "the notification area was found in 40 of 40 looks"

# A window id that a search left empty.
no_window=
started=$SECONDS
if xwininfo -id "$no_window" >/dev/null 2>&1; then e2e_fail "xwininfo took an empty window id"; fi
[ $((SECONDS - started)) -le 2 ] || e2e_fail "xwininfo with an empty window id waited $((SECONDS - started)) s"
[ -z "$(e2e_map_state "$no_window")" ] || e2e_fail "an empty window id has a map state"
[ $((SECONDS - started)) -le 4 ] || e2e_fail "the map state of an empty window id waited $((SECONDS - started)) s"
e2e_log "an empty window id fails at once"

# A process that is not this shell's child: its parent (a subshell) has ended.
stranger=$(setsid sleep 600 </dev/null >/dev/null 2>&1 & echo $!)
e2e_wait 5 "the stranger to run" e2e_alive "$stranger"
vd_end "$stranger"
alive=0
e2e_alive "$stranger" && alive=1
kill "$stranger" 2>/dev/null || true
[ "$alive" = 1 ] || e2e_fail "vd_end ended a process that is not this test's own"
e2e_log "ok"
