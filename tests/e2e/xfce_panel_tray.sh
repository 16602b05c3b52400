#!/usr/bin/env bash
# A tray over D-Bus: xfce4-panel's status tray as the StatusNotifierItem watcher and host. The
# program's item is registered with the window title as its tooltip; minimising hides the
# window; a left click on the icon (the panel sends Activate) brings it back, and so do the
# item's ContextMenu and Activate calls as hosts send them; a middle click (SecondaryActivate)
# does nothing, like the middle button on an XEmbed icon.
# Usage: xfce_panel_tray.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
export VD_TRAY=0 E2E_BUS=activation  # the panel is the tray; xfconfd is started by the bus
source "$(dirname "$0")/lib.sh"
e2e_begin xfce_panel_tray "$1" "$2"
e2e_need xfce4-panel dbus-send dbus-monitor

# One panel along the bottom edge holding only the status tray.
channel=$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml
mkdir -p "$channel"
cat >"$channel/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=8;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
XML

watcher() {
  dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher "string:$1"
}
host_registered() { watcher IsStatusNotifierHostRegistered | grep -q 'boolean true'; }
# The program's item as "service/path" (Qt registers it under its unique bus name).
items() { watcher RegisteredStatusNotifierItems | sed -n 's/^ *string "\(.*\)"$/\1/p'; }
item_registered() { [ -n "$(items)" ]; }
call_item() {
  dbus-send --session --print-reply --dest="${item%%/*}" "/${item#*/}" \
    "org.kde.StatusNotifierItem.$1" int32:12 int32:784 >/dev/null
}

# A panel mapped before the window manager runs can stay unmapped.
e2e_wait 30 "the window manager" e2e_wm_running
e2e_spawn xfce4-panel xfce4-panel
e2e_wait 30 "xfce4-panel's status tray on the bus" host_registered
panel_window() {
  local w
  for w in $(xdotool search --class xfce4-panel 2>/dev/null); do
    [ "$(e2e_map_state "$w")" = IsViewable ] && { echo "$w"; return 0; }
  done
  return 1
}
if ! e2e_wait_quietly 30 panel_window; then
  # On display :0 the first panel here stays off the screen (its window exists, never viewable; the
  # cause is not found); a second start shows it. Once more, saying what it printed.
  e2e_log "xfce4-panel is not on the screen after 30 s: $(tail -n 5 "$E2E_WORK/xfce4-panel.out" | tr '\n' ' ')"
  vd_end "$VD_PID"
  e2e_spawn xfce4-panel xfce4-panel
  e2e_wait 30 "xfce4-panel's status tray on the bus" host_registered
  e2e_wait 30 "xfce4-panel on the screen" panel_window
fi
eval "$(xdotool getwindowgeometry --shell "$(panel_window)")"
icon_x=$((X + HEIGHT / 2)) icon_y=$((Y + HEIGHT / 2))

# What the panel asks of the item, as the bus carries it.
e2e_spawn monitor dbus-monitor --session "type='method_call',interface='org.kde.StatusNotifierItem'"

e2e_start_kuvra_on_clock "2026-03-02 09:01:40"
e2e_wait 30 "the window" e2e_viewable 'Kuvra 1\.0'
e2e_wait 30 "the program's item at the watcher" item_registered
item=$(items | head -n1)
e2e_log "item $item"
tooltip=$(dbus-send --session --print-reply --dest="${item%%/*}" "/${item#*/}" \
  org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierItem string:ToolTip)
grep -q 'string "Kuvra 1.0"' <<<"$tooltip" || e2e_fail "the tooltip is not the window title: $tooltip"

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
