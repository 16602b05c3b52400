#!/usr/bin/env bash
# Something other than a file at the lock's name (a folder, a FIFO, a link) would let two copies
# run on one folder, each writing every slot: the program does not start. It says on standard
# error and in a box what stands at which name, writes nothing, and leaves the thing as it is.
# Usage: lock_not_a_file.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin lock_not_a_file "$1" "$2"

lock=$(e2e_file Kuvra.lock)
for kind in folder fifo link; do
  rm -rf "$lock"
  case $kind in
  folder) mkdir "$lock" && said="is a folder, not the lock file" ;;
  fifo) mkfifo "$lock" && said="is not a regular file, so it cannot be the lock file" ;;
  link) ln -s "$E2E_WORK/elsewhere" "$lock" && said="is a link, not the lock file" ;;
  esac
  e2e_start_kuvra "2026-03-02 09:04:50"
  pid=$KUVRA_PID
  out=$E2E_WORK/kuvra-$E2E_RUNS.out
  if ! e2e_wait_quietly 30 grep -q "not starting" "$out"; then
    e2e_viewable 'Kuvra 1\.0' && e2e_fail "$kind: the program started with no lock"
    e2e_fail "$kind: nothing said: $(cat "$out")"
  fi
  grep -qF "kuvra: $lock $said; not starting" "$out" ||
    e2e_fail "$kind: not the line that names the lock: $(cat "$out")"
  e2e_wait 20 "$kind: the box" e2e_viewable 'Kuvra'
  e2e_viewable 'Kuvra 1\.0' && e2e_fail "$kind: the window appeared"
  box=$(e2e_visible_window 'Kuvra')
  e2e_shot "lock-$kind" 0.5
  e2e_answer_box "$box"
  e2e_wait 15 "$kind: the program to end" bash -c "! kill -0 $pid"
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 1 ] || e2e_fail "$kind: ended with status $status"
  [ ! -e "$(e2e_file Kuvra.log)" ] || e2e_fail "$kind: the log was written"
  case $kind in
  folder) [ -d "$lock" ] && [ ! -L "$lock" ] ;;
  fifo) [ -p "$lock" ] ;;
  link) [ -L "$lock" ] && [ ! -e "$E2E_WORK/elsewhere" ] ;;
  esac || e2e_fail "$kind: the thing at the lock's name was changed"
  e2e_log "$kind: refused"
done

# Once it is gone, the program starts.
rm -f "$lock"
e2e_start_kuvra "2026-03-02 09:04:50"
e2e_wait 30 "the window" e2e_viewable 'Kuvra 1\.0'
[ -f "$lock" ] && [ ! -L "$lock" ] || e2e_fail "no lock file was made"
e2e_log "ok"
