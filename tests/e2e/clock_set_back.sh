#!/usr/bin/env bash
# A machine whose clock restarts at a date long past (a dead clock battery) starts the program:
# its chart shows the wrong days, empty, and the history of 91 days stays in the log untouched.
# Once the clock is right again, the next start charts every record of it.
# Usage: clock_set_back.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin clock_set_back "$1" "$2"

# Every slot of the 91 days ending today; today's slots "0", as a sample with no screen saver.
python3 "$E2E_LIB_DIR/../../scripts/measure/make_full_log.py" "$E2E_APP/Kuvra.log" 91 0 today-zero
history=$E2E_WORK/history.log
cp "$E2E_APP/Kuvra.log" "$history"

e2e_start_kuvra "2001-01-01 00:03:00"
e2e_wait 30 "the window on the wrong day" e2e_viewable 'Kuvra 1\.0'
e2e_wait 30 "the chart page" grep -q '2001/01/01</font></td>' "$(e2e_file Kuvra.html)"
e2e_wait 60 "the chart to be drawn" e2e_window_has_colour 'Kuvra 1\.0' '#D5E6FF'
e2e_shot clock-set-back 1
[ "$(grep -c '<img' "$(e2e_file Kuvra.html)")" -eq 0 ] || e2e_fail "records were charted on 2001-01-01"
cmp -s "$history" "$(e2e_file Kuvra.log)" || e2e_fail "the history was not kept: $(wc -l <"$(e2e_file Kuvra.log)") lines"
cmp -s "$history" "$(e2e_file Kuvra.swp)" || e2e_fail "the compacted copy lacks the history"
vd_end "$KUVRA_PID"
wait "$KUVRA_PID" 2>/dev/null || true

# The clock is right: every record of the 91 days is charted and kept.
e2e_start_kuvra "$(date '+%Y-%m-%d %H:%M:%S')"
e2e_wait 30 "the window" e2e_viewable 'Kuvra 1\.0'
e2e_wait 90 "the history to be drawn" e2e_rows_have_colour 'Kuvra 1\.0' '#1F5FC8'
e2e_shot clock-right-again 1
cells=$(grep -c '<td><img src=' "$(e2e_file Kuvra.html)")
[ "$cells" -eq 26208 ] || e2e_fail "$cells records charted, not 26208"
size=$(stat -c %s "$history")
cmp -s -n "$size" "$history" "$(e2e_file Kuvra.log)" || e2e_fail "the history changed once the clock was right"
# Anything after it is a sample of today taken since (no screen saver runs: "0").
tail -c +"$((size + 1))" "$(e2e_file Kuvra.log)" | tr -d '\r' | grep -qv "^$(date +%Y%m%d)[0-9]\{4\}0$" &&
  e2e_fail "the log holds more than the history and today's samples"
e2e_alive "$KUVRA_PID" || e2e_fail "the program ended"
e2e_log "ok"
