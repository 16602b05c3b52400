#!/usr/bin/env bash
# A tray over D-Bus: xfce4-panel's status tray as the StatusNotifierItem watcher and host. The
# program's item is registered with the window title (and the recording's state) as its
# tooltip; minimising hides the window; a left click on the icon (the panel sends Activate) brings it back, and so do the
# item's ContextMenu and Activate calls as hosts send them; a middle click (SecondaryActivate)
# does nothing, like the middle button on an XEmbed icon.
# Usage: xfce_panel_tray.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
export VD_TRAY=0 E2E_BUS=activation  # the panel is the tray; xfconfd is started by the bus
source "$(dirname "$0")/lib.sh"
e2e_begin xfce_panel_tray "$1" "$2"
e2e_need xfce4-panel dbus-send dbus-monitor

e2e_start_xfce_panel
icon_x=$E2E_PANEL_ICON_X icon_y=$E2E_PANEL_ICON_Y
item_registered() { e2e_sni_item_registered; }
call_item() {
  dbus-send --session --print-reply --dest="${item%%/*}" "/${item#*/}" \
    "org.kde.StatusNotifierItem.$1" int32:12 int32:784 >/dev/null
}

# What the panel asks of the item, as the bus carries it.
e2e_spawn monitor dbus-monitor --session "type='method_call',interface='org.kde.StatusNotifierItem'"

e2e_start_kuvra_on_clock "2026-03-02 09:01:40"
e2e_wait 30 "the window" e2e_viewable 'Kuvra 1\.0'
e2e_wait 30 "the program's item at the watcher" item_registered
item=$(e2e_sni_items | head -n1)
e2e_log "item $item"
# The watcher may list the item a moment before the item answers for its properties (seen in the
# sanitized build, where the program is slower).
e2e_wait 15 "the item's tooltip" e2e_sni_tooltip "$item"
tooltip=$(e2e_sni_tooltip "$item")
# The window title first, then that recording is well and today's time in use.
grep -q 'string "Kuvra 1.0$' <<<"$tooltip" && grep -q '^記録しています$' <<<"$tooltip" &&
  grep -q '^今日の使用: ' <<<"$tooltip" ||
  e2e_fail "the tooltip is not the window title, the recording's state and today's use: $tooltip"

window=$(e2e_main_window)
hidden() { [ "$(e2e_map_state "$window")" = IsUnMapped ] && ! wmctrl -l | grep -q 'Kuvra 1\.0'; }
in_front() {
  [ "$(e2e_map_state "$window")" = IsViewable ] &&
    [ "$(xdotool getactivewindow getwindowname 2>/dev/null)" = "Kuvra 1.0" ]
}
minimise() {
  sleep 1  # the window manager's "normal" state of the last restore reaches the program first
  xdotool windowminimize "$window"
  e2e_wait 10 "the window to hide ($1)" hidden
}
panel_sent() { grep -q "member=$1" "$E2E_WORK/monitor.out"; }

minimise "before the left click"
e2e_shot xfce-panel-hidden 0.5
xdotool mousemove "$icon_x" "$icon_y" click 1
e2e_wait 10 "the panel's Activate" panel_sent Activate
e2e_wait 10 "a left click on the icon to restore the window" in_front

for method in ContextMenu Activate; do
  minimise "before $method"
  call_item "$method"
  e2e_wait 10 "$method to restore the window" in_front
done

minimise "before the middle click"
xdotool mousemove "$icon_x" "$icon_y" click 2
e2e_wait 10 "the panel's SecondaryActivate" panel_sent SecondaryActivate
sleep 1
hidden || e2e_fail "a middle click (SecondaryActivate) brought the window back"

xdotool mousemove "$icon_x" "$icon_y" click 1
e2e_wait 10 "a left click to restore the window again" in_front
e2e_wait 60 "the chart drawn again" e2e_window_has_colour 'Kuvra 1\.0' '#D5E6FF'
e2e_shot xfce-panel-restored 1
e2e_alive "$KUVRA_PID" || e2e_fail "the program ended"
e2e_log "ok"
