#!/usr/bin/env bash
# Two copies never write one log: an installed copy whose per-user folder cannot be made yet
# holds its records in memory; another copy, started once the folder can be made, makes it and
# takes it. At its next slot the first copy finds the folder taken: it says so once with the
# records it drops, shows a second copy's message and ends, and the log holds only the records
# of the copy that holds the folder.
# Usage: folder_taken_meanwhile.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin folder_taken_meanwhile "$1" "$2"
program=$E2E_APP
data=$XDG_DATA_HOME/kuvra
out() { cat "$E2E_WORK/kuvra-$1.out"; }

touch "$program/kuvra-installed"
rm -rf "$XDG_DATA_HOME"
mkdir -p "$(dirname "$XDG_DATA_HOME")"
echo "in the way" >"$XDG_DATA_HOME"
e2e_start_kuvra_on_clock "2026-03-02 10:04:45"
first=$KUVRA_PID
e2e_wait 30 "the word on the folder" grep -qF "kuvra: cannot keep its files in $data" \
  "$E2E_WORK/kuvra-1.out"
# The start-up refresh could not write the chart: its message comes before the window.
press_return_in_box() { e2e_answer_box "$(e2e_visible_window 'Kuvra')"; }
e2e_wait 60 "the failed refresh's message" e2e_viewable 'Kuvra'
press_return_in_box
e2e_wait 30 "the first window" e2e_viewable 'Kuvra 1\.0'
# The slot of 10:05 passes with the folder still refused: its record waits in memory.
e2e_clock_before "2026-03-02 10:05"
e2e_wait_for_clock "2026-03-02 10:05:03"

# The folder can be made now, and a second copy, started on the same clock, makes it and takes
# it before the first copy's next slot.
rm "$XDG_DATA_HOME"
E2E_RUNS=$((E2E_RUNS + 1))
(cd "$program" &&
  exec setsid env FAKETIME_TIMESTAMP_FILE="$E2E_WORK/clock" FAKETIME_CACHE_DURATION=1 \
    FAKETIME_DONT_FAKE_MONOTONIC=1 LD_PRELOAD="$E2E_FAKETIME_LIB" ./kuvra) \
  >"$E2E_WORK/kuvra-$E2E_RUNS.out" 2>&1 &
second=$!
E2E_PIDS+=("$second")
E2E_CLOCK_PIDS+=("$second")
e2e_wait 60 "the second copy's chart page" test -f "$data/Kuvra.html"
e2e_wait 30 "the second window" bash -c "[ \$(xdotool search --onlyvisible --name '^Kuvra 1\\.0\$' | wc -l) -ge 2 ]"
[ "$(stat -c %a "$data/Kuvra.lock" 2>/dev/null)" = 600 ] || e2e_fail "the second copy holds no lock"

e2e_clock_before "2026-03-02 10:10"
said="kuvra: another copy took $data meanwhile; this copy records nothing more and ends (1 record taken here is not written)"
e2e_wait $((E2E_CLOCK_LEAD_S + 15)) "the first copy's word on the folder taken" \
  grep -qF "$said" "$E2E_WORK/kuvra-1.out"
e2e_wait 15 "the first copy's message" e2e_viewable 'Kuvra'
e2e_shot folder-taken-meanwhile 0.5
press_return_in_box
e2e_wait 15 "the first copy to end" bash -c "! kill -0 $first"
status=0
wait "$first" || status=$?
[ "$status" -eq 0 ] || e2e_fail "the first copy ended with status $status"
[ "$(grep -cF "another copy took" "$E2E_WORK/kuvra-1.out")" = 1 ] ||
  e2e_fail "the first copy did not say it once: $(out 1)"

# The log is the second copy's alone: its 10:10 once, and not the first copy's held 10:05.
E2E_APP=$data
e2e_wait 15 "the second copy's record of 10:10" e2e_has_record 202603021010
[ "$(tr -d '\r' <"$data/Kuvra.log" | grep -c '^202603021010')" = 1 ] ||
  e2e_fail "10:10 was recorded twice: $(cat "$data/Kuvra.log")"
! e2e_has_record 202603021005 || e2e_fail "the first copy wrote its held record: $(cat "$data/Kuvra.log")"
e2e_alive "$second" || e2e_fail "the second copy ended: $(out 2)"
rm -f "$program/kuvra-installed"
e2e_log "ok"
