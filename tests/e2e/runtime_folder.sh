#!/usr/bin/env bash
# With no XDG_RUNTIME_DIR, the channel for later starts lives in a folder of the user's own in
# the temporary folder, made so that only the user may enter it: a name another user made first
# in the shared temporary folder takes nothing from it, a later start still reaches the running
# copy, and Qt is not heard complaining that the variable is unset. A private folder that
# another user made first is refused in one line, and the program runs without the channel.
# Usage: runtime_folder.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin runtime_folder "$1" "$2"

unset XDG_RUNTIME_DIR
export TMPDIR=$E2E_WORK/tmp
mkdir -m 1777 "$TMPDIR"
chmod 755 "$E2E_WORK"
uid=$(id -u)
own=$TMPDIR/kuvra-$uid
other=65534
as_other() { setpriv --reuid=$other --regid=$other --clear-groups "$@"; }
foreign_lines() { grep -E 'QStandardPaths|^QLocal|^QSocketNotifier' "$@" || true; }

if [ "$uid" = 0 ]; then
  # Where a channel of the folder's name would be in the temporary folder, another user's
  # folder and socket are there first.
  digest=$(printf '%s\n%s' "$(realpath "$E2E_APP")" "$HOME" | sha256sum | cut -c1-32)
  as_other mkdir "$TMPDIR/kuvra-instance-$digest"
fi

e2e_start_kuvra "2026-03-02 09:04:50"
first=$KUVRA_PID
e2e_wait 30 "the window" e2e_viewable 'Kuvra 1\.0'
e2e_wait 10 "the channel" bash -c "ls '$own'/kuvra-instance-* >/dev/null"
[ "$(stat -c '%a %u %F' "$own")" = "700 $uid directory" ] ||
  e2e_fail "the channel's folder is $(stat -c '%a %u %F' "$own")"
e2e_start_kuvra "2026-03-02 09:04:55"
e2e_later_start_heard
e2e_stop_tree "$first"
! grep -q 'no channel' "$E2E_WORK/kuvra-1.out" || e2e_fail "$(grep 'no channel' "$E2E_WORK/kuvra-1.out")"
[ -z "$(foreign_lines "$E2E_WORK"/kuvra-[12].out)" ] ||
  e2e_fail "lines that are not the program's own: $(foreign_lines "$E2E_WORK"/kuvra-[12].out)"
e2e_log "the channel in $own"

# The private folder made first by someone else: another user, or open to others.
rm -rf "$own"
if [ "$uid" = 0 ]; then
  as_other mkdir -m 700 "$own"
  said="$own is not this user's private folder: it belongs to user $other"
else
  mkdir -m 755 "$own"
  said="$own is not this user's private folder: others may enter it"
fi
e2e_start_kuvra "2026-03-02 09:04:50"
e2e_wait 30 "the window" e2e_viewable 'Kuvra 1\.0'
out=$E2E_WORK/kuvra-$E2E_RUNS.out
e2e_wait 10 "the line of the channel" grep -q 'no channel for it' "$out"
grep -qF "kuvra: $said" "$out" || e2e_fail "not the line that names the folder: $(cat "$out")"
[ -z "$(foreign_lines "$out")" ] || e2e_fail "lines that are not the program's own: $(foreign_lines "$out")"
[ -z "$(find "$own" -mindepth 1 2>/dev/null)" ] || e2e_fail "something was made in $own"
e2e_alive "$KUVRA_PID" || e2e_fail "the program ended"
e2e_stop_tree "$KUVRA_PID"
e2e_log "ok"
