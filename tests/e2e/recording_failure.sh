#!/usr/bin/env bash
# A log that takes no records is told while it can be mended: one line on standard error at the
# first failure, the icon's tooltip (here a StatusNotifierItem's, on xfce4-panel) with how many
# records wait and why, one line when the log takes them again, and at the end the records that
# could still not be written, how many and why. An ordinary user's log is made read-only; root
# writes a read-only file, so for root a folder stands in the log's place.
# Usage: recording_failure.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
export VD_TRAY=0 E2E_BUS=activation  # the panel is the tray; xfconfd is started by the bus
source "$(dirname "$0")/lib.sh"
e2e_begin recording_failure "$1" "$2"
e2e_start_xfce_panel

log=$(e2e_file Kuvra.log)
refuse_records() {
  if [ "$(id -u)" = 0 ]; then
    mv "$log" "$E2E_WORK/Kuvra.log.kept"
    mkdir "$log"
  else
    chmod a-w "$log"
  fi
}
take_records() {
  if [ "$(id -u)" = 0 ]; then
    rmdir "$log"
    mv "$E2E_WORK/Kuvra.log.kept" "$log"
  else
    chmod u+w "$log"
  fi
}
out=$E2E_WORK/kuvra-1.out
told() { grep -c -- "$1" "$out" || true; }
was_told() { grep -q -- "$1" "$out"; }
tooltip() { e2e_sni_tooltip "$item"; }
tooltip_has() { grep -q -- "$1" <<<"$(tooltip)"; }
tooltip_is_the_title() { tooltip | grep -q 'string "Kuvra 1.0"$' && ! tooltip_has '記録'; }

e2e_start_kuvra_on_clock "2026-03-02 09:01:40"
e2e_wait 30 "the window" e2e_viewable 'Kuvra 1\.0'
e2e_wait 30 "the program's item at the watcher" e2e_sni_item_registered
item=$(e2e_sni_items | head -n1)
e2e_wait 30 "the first refresh to write the log" test -f "$log"
tooltip_is_the_title || e2e_fail "the tooltip is not the window title alone: $(tooltip)"

refuse_records
e2e_clock_before "2026-03-02 09:05"
e2e_wait $((E2E_CLOCK_NOTICE_S + 30)) "the line that the log takes no records" was_told 'the log takes no records'
e2e_wait 10 "the tooltip to say that one record waits" tooltip_has '記録を書き込めません: 1 件が待っています'
e2e_log "told: $(grep 'the log takes no records' "$out")"
e2e_log "tooltip: $(tooltip | tr '\n' ' ')"
xdotool mousemove "$E2E_PANEL_ICON_X" "$E2E_PANEL_ICON_Y"
e2e_shot recording-failure-tooltip 2
xdotool mousemove 0 0
e2e_clock_before "2026-03-02 09:10"
e2e_wait $((E2E_CLOCK_NOTICE_S + 30)) "the tooltip to say that two records wait" tooltip_has '記録を書き込めません: 2 件が待っています'
[ "$(told 'the log takes no records')" = 1 ] || e2e_fail "the failure was told more than once"

take_records
e2e_clock_before "2026-03-02 09:15"
e2e_wait $((E2E_CLOCK_NOTICE_S + 30)) "the line that the log takes records again" was_told 'the log takes records again'
e2e_wait 10 "the tooltip to be the title again" tooltip_is_the_title
for key in 202603020905 202603020910 202603020915; do
  e2e_has_record "$key" || e2e_fail "the record of $key is not in the log"
done
e2e_log "told: $(grep 'the log takes records again' "$out")"

# Refused once more, and the program ended: what is lost is told.
refuse_records
e2e_clock_before "2026-03-02 09:20"
e2e_wait $((E2E_CLOCK_NOTICE_S + 30)) "the tooltip to say that one record waits again" tooltip_has '1 件が待っています'
wmctrl -c 'Kuvra 1.0'
e2e_wait 10 "the exit question" e2e_viewable 'Kuvra'
e2e_key 'Kuvra' Return # Yes, the default button
e2e_wait 15 "the program to end" bash -c "! kill -0 $KUVRA_PID"
grep -q -- '1 record could not be written to the log and is lost' "$out" ||
  e2e_fail "the lost record was not told: $(tail -n 3 "$out")"
e2e_log "told: $(grep 'is lost' "$out")"
[ "$(told 'the log takes no records')" = 2 ] || e2e_fail "the second failure was not told once"
take_records
e2e_log "ok"
