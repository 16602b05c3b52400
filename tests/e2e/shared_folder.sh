#!/usr/bin/env bash
# A copy in a folder that every user can write keeps none of its files there, since another user
# could put a link at one of their names: it says so once, keeps them in the per-user data folder
# (private to the user) and records there. Nor does it run the pane helper or copy the pictures
# from that folder, which another user could have put there: the panes stay empty, and it says so.
# Usage: shared_folder.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin shared_folder "$1" "$2"

chmod 0777 "$E2E_APP"
data=$XDG_DATA_HOME/kuvra
# What another user left in the shared folder: a link at the log's name, aimed at a file of ours.
printf 'export PATH=/usr/bin\n' >"$HOME/.bashrc"
ln -s "$HOME/.bashrc" "$E2E_APP/Kuvra.log"

e2e_start_kuvra "2026-03-02 09:04:45"
e2e_wait 30 "the window" e2e_viewable 'Kuvra 1\.0'
e2e_wait 30 "the chart page in the per-user folder" test -f "$data/Kuvra.html"
e2e_wait 10 "the refusal of the helper" grep -qF \
  "not running the pane helper $E2E_APP/kuvra-pane: other users can write into $E2E_APP" \
  "$E2E_WORK/kuvra-1.out"
e2e_shot shared-folder 1

out=$E2E_WORK/kuvra-1.out
notices=$(grep -c "not keeping its files in $E2E_APP: other users can write into it; using $data instead" "$out" || true)
[ "$notices" -eq 1 ] || e2e_fail "the reason was printed $notices times: $(cat "$out")"
for f in Kuvra.html Kuvra.swp Kuvra.lock; do
  [ ! -e "$E2E_APP/$f" ] || e2e_fail "$f was written into the shared folder"
done
[ -L "$E2E_APP/Kuvra.log" ] || e2e_fail "the planted link is gone"
[ "$(cat "$HOME/.bashrc")" = "export PATH=/usr/bin" ] || e2e_fail "the link's target was changed"
[ "$(stat -c %a "$data")" = 700 ] || e2e_fail "the per-user folder is $(stat -c %a "$data")"
[ ! -e "$data/0.gif" ] && [ ! -e "$data/1.gif" ] || e2e_fail "the pictures were copied"

E2E_APP=$data  # e2e_file and e2e_log_has read the per-user folder from here on
e2e_wait 30 "the record of 09:05" e2e_log_has '^2026030209050'
for f in Kuvra.html Kuvra.swp Kuvra.log Kuvra.lock; do
  [ "$(stat -c %a "$(e2e_file "$f")")" = 600 ] || e2e_fail "$f is $(stat -c %a "$(e2e_file "$f")")"
done
[ "$(cat "$HOME/.bashrc")" = "export PATH=/usr/bin" ] || e2e_fail "the sample went through the link"
e2e_alive "$KUVRA_PID" || e2e_fail "the program ended"
e2e_log "ok"
