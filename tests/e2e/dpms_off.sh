#!/usr/bin/env bash
# With the X server's own saver off and power saving putting the display at standby, suspend or
# off (DPMS), the slot records "1"; with the display on, "0". No X server that runs here has
# DPMS, so the program runs on a display whose DPMS is a stand-in in front of the test's Xvfb
# (dpms_stand_in.py: everything else passes through); the clock is moved and told as everywhere.
# Usage: dpms_off.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin dpms_off "$1" "$2"
e2e_need python3 xauth

xset s off
level=$E2E_WORK/dpms-level
echo on >"$level"
e2e_spawn dpms python3 "$(dirname "$0")/dpms_stand_in.py" "$DISPLAY" "$level"
stand_in_listens() { grep -q '^:[0-9]' "$E2E_WORK/dpms.out"; }
e2e_wait 10 "the DPMS stand-in to listen" stand_in_listens
display=$(head -n1 "$E2E_WORK/dpms.out")
# The server's cookie, for the stand-in's display number too.
cookie=$(xauth -f "$XAUTHORITY" list "$DISPLAY" | awk '{print $3}' | head -n1)
xauth -f "$XAUTHORITY" add "$display" MIT-MAGIC-COOKIE-1 "$cookie"
xset -display "$display" q | grep -q 'Monitor is On' ||
  e2e_fail "the stand-in's display does not answer DPMS: $(xset -display "$display" q | tail -n4)"

e2e_start_kuvra_on_clock "2026-03-02 09:09:40" DISPLAY="$display"
e2e_wait 30 "the window" e2e_viewable 'Kuvra 1\.0'
e2e_expect_record "2026-03-02 09:10" 0
for state in off standby suspend; do
  echo "$state" >"$level"
  xset -display "$display" q | grep -qi "Monitor is.*$state" || e2e_fail "the stand-in does not say $state"
  case $state in
  off) e2e_expect_record "2026-03-02 09:15" 1 ;;
  standby) e2e_expect_record "2026-03-02 09:20" 1 ;;
  suspend) e2e_expect_record "2026-03-02 09:25" 1 ;;
  esac
done
echo on >"$level"
e2e_expect_record "2026-03-02 09:30" 0
e2e_alive "$KUVRA_PID" || e2e_fail "the program ended"
e2e_log "ok"
