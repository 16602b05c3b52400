#!/usr/bin/env bash
# A flood of silent connections to the channel of later starts, with the usual desktop limit of
# 1024 open files: each silent connection is dropped after its deadline and at most a few are
# held at once, the channel keeps listening (a later start still reaches the running copy), a
# refresh pressed during the flood succeeds, records go on, and SIGTERM still ends the program.
# Usage: channel_flood.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin channel_flood "$1" "$2"
e2e_need python3

flood_count=1100
hard=$(ulimit -Hn)
[ "$hard" = unlimited ] || [ "$hard" -ge $((flood_count + 200)) ] ||
  e2e_skip "the hard limit of open files ($hard) leaves no room for the flood"
# The soft limit most desktops start programs with.
ulimit -Sn 1024

e2e_start_kuvra_on_clock "2026-03-02 09:04:30"
first=$KUVRA_PID
e2e_wait 30 "the window" e2e_viewable 'Kuvra 1\.0'
socket=$(find "$XDG_RUNTIME_DIR" -type s -name 'kuvra-instance-*' | head -n1)
[ -n "$socket" ] || e2e_fail "no channel in $XDG_RUNTIME_DIR"
e2e_wait 30 "the first page" test -s "$(e2e_file Kuvra.html)"
page_before=$(stat -c %.9Y "$(e2e_file Kuvra.html)")

status=$E2E_WORK/flood.status
python3 "$(dirname "$0")/channel_flood.py" "$socket" "$flood_count" "$status" &
flood=$!
E2E_PIDS+=("$flood")
e2e_wait 30 "the flood's connections" grep -q '^opened' "$status"
e2e_log "flood: $(tr '\n' ' ' <"$status")"
# A refresh pressed while the connections are held.
e2e_click_in 'Kuvra 1\.0' 50 12
# Each silent connection is dropped: the bound closes most at once, the deadline the rest.
closed_all() {
  local opened closed
  opened=$(awk '/^opened/ {print $2}' "$status")
  closed=$(awk '/^closed/ {print $2}' "$status")
  [ "$closed" -ge "$opened" ]
}
if ! e2e_wait_quietly 15 closed_all; then
  e2e_fail "silent connections were kept: $(tr '\n' ' ' <"$status")"
fi
e2e_log "flood after its deadline: $(tr '\n' ' ' <"$status")"
e2e_wait 20 "the refreshed page" \
  bash -c "[ \"\$(stat -c %.9Y '$(e2e_file Kuvra.html)')\" != '$page_before' ]"
sleep 1
[ -z "$(e2e_visible_window 'Kuvra')" ] || {
  e2e_shot channel-flood-box 0
  e2e_fail "a box is open after the refresh: $(grep -v '^$' "$E2E_WORK/kuvra-1.out" | tail -n 3)"
}
[ -S "$socket" ] || e2e_fail "the channel's socket is gone"
e2e_wait_quietly 30 e2e_has_record 202603020905 ||
  e2e_fail "no record of 09:05 by $(date -d "@$(e2e_clock_now)" +%T): $(tr "\r\n" "  " <"$(e2e_file Kuvra.log)")"
e2e_expect_record "2026-03-02 09:10" "$(e2e_record_of 202603020905)"

# A later start reaches the running copy.
e2e_start_kuvra_on_clock "2026-03-02 09:11:00"
e2e_later_start_heard

e2e_alive "$first" || e2e_fail "the running copy ended"
kill -TERM "$first"
e2e_wait 20 "the running copy to end on SIGTERM" bash -c "! kill -0 $first"
# Where the limit cannot be raised (a hard limit of 1024), the bound alone keeps the program's
# descriptors: the flood takes a few of them, never the rest.
e2e_start_kuvra_on_clock "2026-03-02 09:12:00"
third=$KUVRA_PID
e2e_wait 30 "the window again" e2e_viewable 'Kuvra 1\.0'
prlimit --pid "$third" --nofile=1024:1024
e2e_wait 10 "the channel again" test -S "$socket"
kill "$flood"
wait "$flood" || true
status=$E2E_WORK/flood-2.status
python3 "$(dirname "$0")/channel_flood.py" "$socket" "$flood_count" "$status" &
E2E_PIDS+=("$!")
e2e_wait 30 "the second flood's connections" grep -q '^opened' "$status"
held=$(find /proc/"$third"/fd -lname 'socket:*' | wc -l)
e2e_log "second flood: $(tr '\n' ' ' <"$status"); the program's sockets: $held"
[ "$held" -lt 100 ] || e2e_fail "the flood holds $held of the program's descriptors"
e2e_wait_quietly 15 closed_all || e2e_fail "silent connections were kept: $(tr '\n' ' ' <"$status")"
e2e_start_kuvra_on_clock "2026-03-02 09:12:30"
e2e_later_start_heard
kill -TERM "$third"
e2e_wait 20 "the third copy to end on SIGTERM" bash -c "! kill -0 $third"

if grep -q 'QStandardPaths\|^QSocketNotifier\|^QLocal' "$E2E_WORK/kuvra-1.out"; then
  e2e_fail "lines that are not the program's own: $(grep 'QStandardPaths\|^QSocketNotifier\|^QLocal' "$E2E_WORK/kuvra-1.out")"
fi
e2e_log "ok"
