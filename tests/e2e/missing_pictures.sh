#!/usr/bin/env bash
# A folder without 1.gif: the chart's cells of that kind would look empty with no word; the
# program says in one line which picture is missing, and runs on.
# Usage: missing_pictures.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin missing_pictures "$1" "$2"

rm "$E2E_APP/1.gif"
e2e_start_kuvra "2026-03-02 09:01:00"
e2e_wait 60 "the window" e2e_viewable 'Kuvra 1\.0'
out=$E2E_WORK/kuvra-1.out
line="kuvra: 1.gif missing from $E2E_APP: the chart's cells are drawn without it and look empty"
e2e_wait 10 "the word on the picture" grep -qF "$line" "$out"
[ "$(grep -c "missing from" "$out")" = 1 ] || e2e_fail "said more than once: $(cat "$out")"
e2e_shot missing-picture 1
e2e_alive "$KUVRA_PID" || e2e_fail "the program ended"
e2e_log "ok"
