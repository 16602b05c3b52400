#!/usr/bin/env bash
# A copy in a folder that another user can change runs nothing from it and copies nothing out of
# it: a kuvra-pane put there (or one that others could replace) would run as the program's user,
# and a picture there may be a link to a file only that user may read. The program says in one
# line which path it refused and why, leaves the panes empty and records in the per-user folder.
#  - a 0777 folder, with a helper and a link at 1.gif left by the test's own user;
#  - as root: a 1777 folder, with a helper and a link at 1.gif left by an ordinary user (nobody).
# Usage: unsafe_folder.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin unsafe_folder "$1" "$2"

data=$XDG_DATA_HOME/kuvra
marker=$E2E_WORK/helper-ran
secret=$E2E_WORK/secret
printf 'only for this user\n' >"$secret"
chmod 600 "$secret"
# What a helper planted by another user does when it is run: it leaves its mark and fails, as a
# helper that cannot start the panes would.
planted_helper="#!/bin/sh
id >>'$marker'
exit 1"

# check_run N FOLDER HELPER_REASON: run N has started in FOLDER; it must refuse the helper with
# HELPER_REASON, copy no picture out of the folder and record in the per-user folder.
check_run() {
  local n=$1 folder=$2 reason=$3 out=$E2E_WORK/kuvra-$1.out
  e2e_wait 60 "the window" e2e_viewable 'Kuvra 1\.0'
  e2e_wait 30 "the chart page in the per-user folder" test -f "$data/Kuvra.html"
  # The panes would start the helper as soon as the window is shown: give it that time.
  sleep 3
  [ ! -e "$marker" ] || e2e_fail "the planted helper ran: $(cat "$marker")"
  [ ! -e "$data/1.gif" ] || e2e_fail "1.gif was copied through the link: $(head -c 40 "$data/1.gif")"
  local line="Kuvra: not running the pane helper $folder/kuvra-pane: $reason; the panes stay empty"
  grep -qF "$line" "$out" || e2e_fail "no refusal of the helper: $(cat "$out")"
  grep -qF "kuvra: not copying the pictures from $folder: " "$out" ||
    e2e_fail "no refusal of the pictures: $(cat "$out")"
  [ "$(grep -c 'not running the pane helper' "$out")" = 1 ] || e2e_fail "said more than once: $(cat "$out")"
  e2e_shot "unsafe-folder-$n" "$n"
  e2e_alive "$KUVRA_PID" || e2e_fail "the program ended: $(cat "$out")"
  e2e_stop_tree "$KUVRA_PID"
}

# --- A folder that every user can write, with what the test's own user left in it.
chmod 0777 "$E2E_APP"
rm "$E2E_APP/kuvra-pane" "$E2E_APP/1.gif"
printf '%s\n' "$planted_helper" >"$E2E_APP/kuvra-pane"
chmod 755 "$E2E_APP/kuvra-pane"
ln -s "$secret" "$E2E_APP/1.gif"
e2e_start_kuvra "2026-03-02 09:04:45"
check_run 1 "$E2E_APP" "other users can write into $E2E_APP"
# 0.gif is a regular file, but one that others could have put there.
[ ! -e "$data/0.gif" ] || e2e_fail "0.gif was copied out of a folder others can write"

# --- As root: a sticky folder that every user can write, where an ordinary user left them.
if [ "$(id -u)" = 0 ]; then
  rm -rf "$data"
  chmod 1777 "$E2E_APP"
  chmod 711 "$E2E_WORK"
  rm "$E2E_APP/kuvra-pane" "$E2E_APP/1.gif"
  setpriv --reuid=65534 --regid=65534 --clear-groups sh -c \
    "printf '%s\n' \"\$1\" >'$E2E_APP/kuvra-pane' && chmod 755 '$E2E_APP/kuvra-pane' &&
     ln -s /etc/shadow '$E2E_APP/1.gif'" planter "$planted_helper"
  [ "$(stat -c %u "$E2E_APP/kuvra-pane")" = 65534 ] || e2e_fail "the helper was not planted"
  e2e_start_kuvra "2026-03-02 09:04:45"
  check_run 2 "$E2E_APP" "$E2E_APP/kuvra-pane belongs to another user"
fi
e2e_log "ok"
