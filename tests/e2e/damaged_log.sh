#!/usr/bin/env bash
# A log that other programs converted, damaged and cut, met by the real program: LF line ends
# are read as records; lines that are not records leave the log but stay in Kuvra.log.bak (the
# copy kept before moves to Kuvra.log.1.bak), and one line on standard error says how many and
# where; a value that is no state is an empty cell in its place; the sample after a cut last
# line is a line of its own, which the next refresh keeps.
# Usage: damaged_log.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin damaged_log "$1" "$2"

log=$(e2e_file Kuvra.log)
# Written by a script, LF line ends: two records, a line that is no record, and on the day before
# today twelve hours of the state "2", then its 12:00 record.
{
  printf '2026022808001\n2026022808050\ngarbage\n'
  for hour in 00 01 02 03 04 05 06 07 08 09 10 11; do
    for minute in 00 05 10 15 20 25 30 35 40 45 50 55; do
      printf '20260301%s%s2\n' "$hour" "$minute"
    done
  done
  printf '2026030112001\n'
} >"$log"
cp "$log" "$E2E_WORK/seeded.log"

e2e_start_kuvra "2026-03-02 09:04:00"
e2e_wait 30 "the window" e2e_viewable 'Kuvra 1\.0'
out="$E2E_WORK/kuvra-$E2E_RUNS.out"
log_is() { printf "$1" | cmp -s - "$log"; }
log_is '2026022808001\r\n2026022808050\r\n2026030112001\r\n' ||
  e2e_fail "the log after start-up: $(ls -l "$E2E_APP"; od -c "$log" | head -n 8)"

cmp -s "$E2E_WORK/seeded.log" "$(e2e_file Kuvra.log.bak)" ||
  e2e_fail "Kuvra.log.bak is not the log as it was"
grep -q "^kuvra: 145 lines that were not records left the log; the log as it was before is kept in .*/Kuvra.log.bak$" "$out" ||
  e2e_fail "no line on the lines set aside: $(cat "$out")"
# The day before: the 12:00 cell is the 145th slot cell of its row, after 144 empty ones.
cell() {
  tr -d '\r' <"$(e2e_file Kuvra.html)" |
    awk -v n="$1" '/2026\/03\/01<\/font><\/td>/ {row = 1; next} row && /^<\/tr>/ {exit} row && ++k == n'
}
[ "$(cell 145)" = "<td><img src=1.gif width=2 height=12 alt=12:00></td>" ] ||
  e2e_fail "the 12:00 cell is not in its place: $(cell 145)"
[ "$(cell 144)" = "<td width=2></td>" ] || e2e_fail "11:55 is not an empty cell: $(cell 144)"
e2e_wait 60 "the chart to be drawn" e2e_window_has_colour 'Kuvra 1\.0' '#D5E6FF'
e2e_shot damaged-log-chart 1

# Another program cuts the log in the middle of its last record before the sample of 09:05.
e2e_log_has '^2026030209050' && e2e_fail "09:05 was recorded before the log could be cut"
truncate -s -5 "$log"
e2e_wait 90 "the record of 09:05" e2e_log_has '^2026030209050'
log_is '2026022808001\r\n2026022808050\r\n2026030112\r\n2026030209050\r\n' ||
  e2e_fail "the sample continued the cut line: $(od -c "$log" | tail -n4)"

# The refresh keeps the sample and sets the cut line aside.
e2e_click_in 'Kuvra 1\.0' 50 12
e2e_wait 30 "the refreshed log" log_is '2026022808001\r\n2026022808050\r\n2026030209050\r\n'
grep -q "^kuvra: 1 line that was not a record left the log; .*/Kuvra.log.bak; the one kept before is now .*/Kuvra.log.1.bak (the 5 latest are kept)$" "$out" ||
  e2e_fail "no line on the cut line set aside: $(cat "$out")"
cmp -s "$E2E_WORK/seeded.log" "$(e2e_file Kuvra.log.1.bak)" ||
  e2e_fail "the first set-aside copy did not stay: $(ls -l "$E2E_APP")"
printf '2026022808001\r\n2026022808050\r\n2026030112\r\n2026030209050\r\n' |
  cmp -s - "$(e2e_file Kuvra.log.bak)" || e2e_fail "Kuvra.log.bak is not the log with the cut line"
e2e_alive "$KUVRA_PID" || e2e_fail "the program ended"
e2e_log "ok"
