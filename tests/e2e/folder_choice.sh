#!/usr/bin/env bash
# Where the real program keeps its files, and that it says so:
#  - a portable copy in a read-only folder says in one line which folder it uses and why; a
#    second start there also says which folder is taken;
#  - a copy in a folder whose path is about 4,000 characters keeps its files there;
#  - an installed copy whose per-user folder cannot be made says so, holds its records, never
#    writes beside the program, and once the folder can be made writes the held records there.
# Usage: folder_choice.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin folder_choice "$1" "$2"
program=$E2E_APP
data=$XDG_DATA_HOME/kuvra
out() { cat "$E2E_WORK/kuvra-$1.out"; }
end_copy() {
  kill -TERM "$1"
  e2e_wait 30 "the copy to end" bash -c "! kill -0 $1"
  wait "$1" || true
}

# --- A read-only portable folder. As root, modes do not bind: the folder is made read-only in
# a mount namespace of the program's own.
start_read_only() {
  E2E_RUNS=$((E2E_RUNS + 1))
  if [ "$(id -u)" = 0 ]; then
    (cd "$program" && exec setsid unshare --mount --propagation private sh -c \
      'mount --bind -o ro "$1" "$1" && exec env FAKETIME="@$2" FAKETIME_DONT_FAKE_MONOTONIC=1 \
         LD_PRELOAD="$3" "$1/kuvra"' sh "$program" "$1" "$E2E_FAKETIME_LIB") \
      >"$E2E_WORK/kuvra-$E2E_RUNS.out" 2>&1 &
  else
    (cd "$program" && exec setsid env FAKETIME="@$1" FAKETIME_DONT_FAKE_MONOTONIC=1 \
      LD_PRELOAD="$E2E_FAKETIME_LIB" ./kuvra) >"$E2E_WORK/kuvra-$E2E_RUNS.out" 2>&1 &
  fi
  KUVRA_PID=$!
  E2E_PIDS+=("$KUVRA_PID")
}
[ "$(id -u)" = 0 ] || chmod 0555 "$program"
start_read_only "2026-03-02 09:01:00"
first=$KUVRA_PID
e2e_wait 60 "the window" e2e_viewable 'Kuvra 1\.0'
e2e_wait 30 "the chart page in the per-user folder" test -f "$data/Kuvra.html"
line="kuvra: not keeping its files in $program: it is not writable ("
[ "$(grep -cF "$line" <(out 1))" = 1 ] || e2e_fail "no one line on the folder: $(out 1)"
grep -qF "; using $data instead" <(out 1) || e2e_fail "the folder used is not named: $(out 1)"
e2e_log "said: $(grep -F "$line" <(out 1))"
start_read_only "2026-03-02 09:01:30"
second=$KUVRA_PID
e2e_wait 60 "the second copy's message" e2e_viewable 'Kuvra'
grep -qF "kuvra: already running on $data" <(out 2) ||
  e2e_fail "the second copy did not name the folder taken: $(out 2)"
grep -qF "$line" <(out 2) || e2e_fail "the second copy did not say why: $(out 2)"
e2e_shot folder-read-only-second 0.5
end_copy "$second"
end_copy "$first"
chmod 0755 "$program"
[ ! -e "$program/Kuvra.log" ] || e2e_fail "a file was written into the read-only folder"

# --- A folder whose path is about 4,000 characters: the files stay there.
long=$E2E_WORK/long
mkdir "$long"
cd "$long"
# 4,070: room for the program's names ("/Kuvra.html") within the system's 4,096 bytes, not for a
# longer probe's.
while [ "${#PWD}" -lt 4070 ]; do
  length=$((4070 - ${#PWD} - 1))
  [ "$length" -le 200 ] || length=200
  name=$(printf 'l%.0s' $(seq 1 "$length"))
  mkdir "$name"
  cd "$name"
done
cp "$program/kuvra" "$program/kuvra-pane" "$program/0.gif" "$program/1.gif" .
e2e_log "a folder of ${#PWD} characters"
E2E_APP=$PWD
e2e_start_kuvra "2026-03-02 09:04:40"
e2e_wait 60 "the window" e2e_viewable 'Kuvra 1\.0'
e2e_wait 40 "the record of 09:05 in the long folder" test -s Kuvra.log
grep -q '^2026030209050' Kuvra.log || e2e_fail "the long folder's log: $(cat Kuvra.log)"
[ ! -e "$data/Kuvra.log" ] || [ "$(grep -c '^202603020905' "$data/Kuvra.log")" = 0 ] ||
  e2e_fail "the record went to the per-user folder"
! grep -q "not keeping its files" <(out "$E2E_RUNS") || e2e_fail "the long folder was passed over"
end_copy "$KUVRA_PID"
cd "$E2E_WORK"
rm -rf "$long"

# --- An installed copy whose per-user folder cannot be made: here something stands at the
# name of the folder's parent, as a full or read-only home refuses the folder.
E2E_APP=$program
touch "$program/kuvra-installed"
rm -rf "$XDG_DATA_HOME"
mkdir -p "$(dirname "$XDG_DATA_HOME")"
echo "in the way" >"$XDG_DATA_HOME"
e2e_start_kuvra_on_clock "2026-03-02 10:04:45"
e2e_wait 30 "the word on the folder" grep -qF "kuvra: cannot keep its files in $data" \
  "$E2E_WORK/kuvra-$E2E_RUNS.out"
grep -qF "records wait in memory and the folder is tried again at each slot" \
  "$E2E_WORK/kuvra-$E2E_RUNS.out" || e2e_fail "it did not say what it does: $(out "$E2E_RUNS")"
# The slot of 10:05 passes with the folder still refused.
e2e_clock_before "2026-03-02 10:05"
e2e_wait_for_clock "2026-03-02 10:05:03"
[ ! -e "$program/Kuvra.log" ] || e2e_fail "the program fell back to its own folder"
rm "$XDG_DATA_HOME"
e2e_clock_before "2026-03-02 10:10"
e2e_wait $((E2E_CLOCK_LEAD_S + 15)) "the held records in the per-user folder" test -s "$data/Kuvra.log"
grep -qF "kuvra: $data takes the program's files now" "$E2E_WORK/kuvra-$E2E_RUNS.out" ||
  e2e_fail "the recovery was not said: $(out "$E2E_RUNS")"
E2E_APP=$data
e2e_has_record 202603021005 || e2e_fail "the held record of 10:05 was lost: $(cat "$data/Kuvra.log")"
e2e_has_record 202603021010 || e2e_fail "the record of 10:10 is missing"
[ -f "$data/0.gif" ] && [ -f "$data/1.gif" ] || e2e_fail "the pictures were not copied"
e2e_wait 30 "the chart page in the per-user folder" test -f "$data/Kuvra.html"
grep -q 'alt=10:05' "$data/Kuvra.html" || e2e_fail "the chart does not show the held record"
[ "$(stat -c %a "$data/Kuvra.lock" 2>/dev/null)" = 600 ] || e2e_fail "the folder's lock was not taken"
for f in Kuvra.log Kuvra.html Kuvra.swp; do
  [ ! -e "$program/$f" ] || e2e_fail "$f was written beside the installed program"
done
e2e_alive "$KUVRA_PID" || e2e_fail "the program ended"
e2e_log "ok"
