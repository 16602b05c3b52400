#!/usr/bin/env bash
# A log that takes no records is told while it can be mended, through the real program's
# wiring: one line on standard error at the first failure, the icon's tooltip (here a
# StatusNotifierItem's, on xfce4-panel) with how many records wait and why, and one line when the
# log takes them again, with the held record written. An ordinary user's log is made read-only;
# root writes a read-only file, so for root a folder stands in the log's place. How the count
# grows, a failure after a recovery and the records lost at the end are told is
# MainWindowTest's (ALogThatTakesNoRecordsIsToldOnceAndItsRecoveryToo,
# RecordsThatCannotBeWrittenAtTheEndAreToldWithTheirNumberAndWhy, tests/window).
# Usage: recording_failure.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
export VD_TRAY=0 E2E_BUS=activation  # the panel is the tray; xfconfd is started by the bus
source "$(dirname "$0")/lib.sh"
e2e_begin recording_failure "$1" "$2"
e2e_start_xfce_panel

log=$(e2e_file Kuvra.log)
out=$E2E_WORK/kuvra-1.out
told() { grep -c -- "$1" "$out" || true; }
was_told() { grep -q -- "$1" "$out"; }
tooltip() { e2e_sni_tooltip "$item"; }
tooltip_has() { grep -q -- "$1" <<<"$(tooltip)"; }
# Recording well: the title, then that it records (and today's time in use), no trouble.
tooltip_is_well() {
  tooltip_has 'Kuvra 1.0' && tooltip_has '記録しています' && tooltip_has '今日の使用: ' &&
    ! tooltip_has '記録を書き込めません'
}

e2e_start_kuvra_on_clock "2026-03-02 09:01:40"
e2e_wait 30 "the window" e2e_viewable 'Kuvra 1\.0'
e2e_wait 30 "the program's item at the watcher" e2e_sni_item_registered
item=$(e2e_sni_items | head -n1)
e2e_wait 30 "the first refresh to write the log" test -f "$log"
tooltip_is_well || e2e_fail "the tooltip does not say that recording is well: $(tooltip)"

e2e_refuse_records "$log"
e2e_clock_before "2026-03-02 09:05"
e2e_wait $((E2E_CLOCK_LEAD_S + 15)) "the line that the log takes no records" was_told 'the log takes no records'
e2e_wait 10 "the tooltip to say that one record waits" tooltip_has '記録を書き込めません: 1 件が待っています'
e2e_log "told: $(grep 'the log takes no records' "$out")"
e2e_log "tooltip: $(tooltip | tr '\n' ' ')"
xdotool mousemove "$E2E_PANEL_ICON_X" "$E2E_PANEL_ICON_Y"
e2e_shot recording-failure-tooltip 2
xdotool mousemove 0 0

e2e_take_records "$log"
e2e_clock_before "2026-03-02 09:10"
e2e_wait $((E2E_CLOCK_LEAD_S + 15)) "the line that the log takes records again" was_told 'the log takes records again'
e2e_wait 10 "the tooltip to say that recording is well again" tooltip_is_well
for key in 202603020905 202603020910; do
  e2e_has_record "$key" || e2e_fail "the record of $key is not in the log"
done
[ "$(told 'the log takes no records')" = 1 ] || e2e_fail "the failure was told more than once"
e2e_log "told: $(grep 'the log takes records again' "$out")"
e2e_alive "$KUVRA_PID" || e2e_fail "the program ended"
e2e_log "ok"
