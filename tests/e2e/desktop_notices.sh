#!/usr/bin/env bash
# The notices reach the desktop's notification service, each once per cause: dunst, a
# freedesktop notifications daemon, runs on the test's own session bus and is asked afterwards
# what it received (dunstctl history, JSON). One run of the real program meets, in order:
#  - its folder passed over (group-writable), the per-user folder used instead;
#  - 1.gif missing from the folder used;
#  - a log with two lines that are no records, set aside by the first refresh;
#  - a log that refuses the records of two slots (root: a folder stands in its place), then
#    takes them again;
#  - at a second start, the pane helper gone.
# Standard error has each line once too, with the one prefix.
# Usage: desktop_notices.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin desktop_notices "$1" "$2"
for tool in dunst dunstctl python3; do
  command -v "$tool" >/dev/null || e2e_skip "$tool is not installed (see scripts/packages.txt)"
done

# dunst keeps every notice in its history, shows them all at once and lets none expire on its
# own: the test closes them before reading the history.
mkdir -p "$XDG_CONFIG_HOME/dunst"
cat >"$XDG_CONFIG_HOME/dunst/dunstrc" <<'CONF'
[global]
    notification_limit = 0
    history_length = 100
    sticky_history = yes
    idle_threshold = 0
[urgency_low]
    timeout = 0
[urgency_normal]
    timeout = 0
[urgency_critical]
    timeout = 0
CONF
e2e_spawn dunst dunst -config "$XDG_CONFIG_HOME/dunst/dunstrc"
service_there() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications 2>/dev/null |
    grep -q 'boolean true'
}
e2e_wait 20 "dunst on the session bus" service_there

# The notices dunst received, one body a line, oldest first.
received() {
  dunstctl close-all >/dev/null 2>&1 || true
  dunstctl history | python3 -c '
import json, sys
notices = json.load(sys.stdin)["data"][0]
for notice in sorted(notices, key=lambda n: n["id"]["data"]):
    if notice["appname"]["data"] == "Kuvra":
        print(notice["body"]["data"].replace("\n", " "))'
}
count_of() { received | grep -cF -- "$1" || true; }
has_notice() { [ "$(count_of "$1")" -ge 1 ]; }

data=$XDG_DATA_HOME/kuvra
log=$data/Kuvra.log
# Its group may write the program's folder: the files go to the per-user folder, and no picture
# is copied from a folder that others could change, so both are missing there.
chmod 0775 "$E2E_APP"
mkdir -p "$data"
chmod 0700 "$data"
printf '202603020800%s\r\nnot a record\r\nnor this\r\n' 0 >"$log"

out=$E2E_WORK/kuvra-1.out
told() { grep -cF -- "$1" "$out" || true; }
was_told() { grep -qF -- "$1" "$out"; }

e2e_start_kuvra_on_clock "2026-03-02 09:01:40"
e2e_wait 30 "the window" e2e_viewable 'Kuvra 1\.0'
e2e_wait 30 "the first refresh to set the lines aside" test -f "$log.bak"
# The three notices of the start on the screen, before the test closes them to read them.
displayed() { [ "$(dunstctl count displayed 2>/dev/null)" -ge 3 ]; }
e2e_wait 15 "three notices on the screen" displayed
e2e_shot desktop-notices-shown 0.5
e2e_wait 15 "the notice of the folder used instead" has_notice "$data に置きます"
e2e_wait 15 "the notice of the missing pictures" has_notice "0.gif と 1.gif が $data にありません"
e2e_wait 15 "the notice of the lines set aside" has_notice "記録でない 2 行"
has_notice "$log.bak にあります" || e2e_fail "the notice does not name the backup: $(received)"

e2e_refuse_records "$log"
e2e_clock_before "2026-03-02 09:05"
e2e_wait $((E2E_CLOCK_LEAD_S + 15)) "the line that the log takes no records" was_told 'the log takes no records'
e2e_wait 15 "the notice that the log takes no records" has_notice "記録を書き込めません"
# A second slot refused: no second notice.
e2e_clock_before "2026-03-02 09:10"
e2e_wait_for_clock "2026-03-02 09:10:04"
e2e_take_records "$log"
e2e_clock_before "2026-03-02 09:15"
e2e_wait $((E2E_CLOCK_LEAD_S + 15)) "the line that the log takes records again" was_told 'the log takes records again'
e2e_wait 15 "the notice of the recovery" has_notice "記録をまた書き込めるようになりました"
for key in 202603020905 202603020910 202603020915; do
  tr -d '\r' <"$log" | grep -q "^$key[01]\$" || e2e_fail "the record of $key is not in the log"
done

# Each cause once, on the desktop and on standard error.
all=$(received)
e2e_log "received: $all"
for notice in "$data に置きます" "0.gif と 1.gif が" "記録でない 2 行" "記録を書き込めません" \
  "記録をまた書き込めるようになりました"; do
  [ "$(grep -cF -- "$notice" <<<"$all")" = 1 ] || e2e_fail "not told once: $notice"
done
[ "$(grep -c . <<<"$all")" = 5 ] || e2e_fail "other notices than the five: $all"
# The program's own words inside the Japanese text are Japanese.
grep -F "記録を書き込めません" <<<"$all" | grep -qv 'cannot' ||
  e2e_fail "English words of the program's own inside the notice: $all"
for line in "kuvra: not keeping its files in $E2E_APP: its group can write into it" \
  "kuvra: not copying the pictures from $E2E_APP" "kuvra: 0.gif and 1.gif missing from $data" "kuvra: 2 lines that were not records left the log" \
  "kuvra: the log takes no records" "kuvra: the log takes records again"; do
  [ "$(told "$line")" = 1 ] || e2e_fail "not one line on standard error: $line"
done
e2e_alive "$KUVRA_PID" || e2e_fail "the program ended"

# A pane helper that cannot be started (gone, as after its package was removed): one notice, at
# a second start.
kill -TERM "$KUVRA_PID"
e2e_wait 30 "the program to end" bash -c "! kill -0 $KUVRA_PID"
rm "$E2E_APP/kuvra-pane"
e2e_start_kuvra_on_clock "2026-03-02 09:21:00"
e2e_wait 30 "the window again" e2e_viewable 'Kuvra 1\.0'
e2e_wait 15 "the notice of the pane helper" has_notice "を起動できません"
e2e_shot desktop-notices-no-helper 1
[ "$(count_of "$E2E_APP/kuvra-pane を起動できません")" = 1 ] ||
  e2e_fail "the pane helper's notice not once: $(received)"
e2e_log "ok"
