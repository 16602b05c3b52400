#!/usr/bin/env bash
# Kuvra.exe from the Windows ZIP under wine at the display scalings a Windows user picks: 96,
# 120, 144 and 192 dpi (100, 125, 150 and 200 %, the user's LogPixels). At each, asked through
# Win32 (kuvra_windows_probe.exe rects, a per-monitor aware client, so every rectangle is in
# device pixels):
#   the window runs per-monitor aware (its manifest and Qt agree: Qt says nothing of its own call)
#   at the scaling set, its panes are that much larger than at 96 dpi, and each pane's browser
#   control covers the pane's client area exactly, at start and after the window is resized;
#   minimising hides the window and a click on the tray icon brings it back.
# Usage: windows_dpi_e2e.sh DESKTOP_TREE WINDOWS_TREE SCREENSHOT_FOLDER
source "$(dirname "$0")/../e2e/lib.sh"
desktop_tree=$(realpath -m "${1:?Windows desktop build folder}")
windows_tree=$(realpath -m "${2:?Windows build folder}")
E2E_SHOTS=${3:?screenshot folder}
E2E_NAME=windows_dpi
zip=$desktop_tree/Kuvra-1.00-win64.zip
probe=$windows_tree/tests/kuvra_windows_probe.exe
E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/kuvra-e2e-windpi.XXXXXX")
source "$(dirname "$0")/windows_e2e_lib.sh"
# Room for the window at 200 %.
VD_SCREEN=2560x1600x24
windows_begin
for file in "$zip" "$probe"; do
    [ -f "$file" ] || e2e_fail "$file was not built"
done
mkdir -p "$E2E_SHOTS"
windows_make_prefix
windows_unpack_zip "$zip"

run=0
start_kuvra() {
    run=$((run + 1))
    (cd "$app" && exec setsid "$wine" "$app/Kuvra.exe") >"$E2E_WORK/kuvra-$run.out" 2>&1 &
    KUVRA_PID=$!
    E2E_PIDS+=("$KUVRA_PID")
}
hidden() { [ "$(e2e_map_state "$window")" != IsViewable ]; }
shown() { [ "$(e2e_map_state "$window")" = IsViewable ]; }
# The window found by its title through EnumWindows: a walk that can miss it while the window
# manager's resize is being handled (seen once in about twenty runs, right after a resize), so
# a walk that found nothing is made again, a few times.
rects() {
    local attempt out
    for attempt in 1 2 3 4 5; do
        if out=$(timeout 60 "$wine" "$probe" rects "Kuvra 1.0" | tr -d '\r'); then
            echo "$out"
            return 0
        fi
        sleep 0.5
    done
    return 1
}
# Each control's rectangle is its pane's client area; two controls; the window at DPI, aware.
check_rects() {
    local dpi=$1 when=$2 out controls
    out=$(rects) || e2e_fail "$when: the probe found no window: $out"
    echo "$out" | sed "s/^/[$E2E_NAME]   /" >&2
    grep -qx "window dpi: $dpi" <<<"$out" || e2e_fail "$when: the window is not at $dpi dpi"
    grep -qx "window awareness: 2" <<<"$out" || e2e_fail "$when: the window is not per-monitor aware"
    controls=$(grep -c '^control: ' <<<"$out" || true)
    [ "$controls" -eq 2 ] || e2e_fail "$when: $controls browser controls, not 2"
    awk '/^control: / {
        split($0, part, / pane: | \| /); sub(/^control: /, "", part[1])
        if (part[1] != part[2]) { print "control " part[1] " in pane " part[2]; bad = 1 } }
        END { exit bad }' <<<"$out" >&2 || e2e_fail "$when: a control does not cover its pane"
    # The strip pane's width in device pixels (its logical width is fixed; the chart pane's
    # follows the window). The strip is the control not showing the chart's file: no address is
    # set, so it shows the blank page.
    pane_width=$(awk '/^control: / && !/\| file:/ {split($0, part, / pane: /); split(part[2], r, / /); print r[3] - r[1]}' <<<"$out")
    [ -n "$pane_width" ] || e2e_fail "$when: no strip pane"
}

width_96=
for dpi in 96 120 144 192; do
    # The user's scaling, as the display settings write it; read at the prefix's next start.
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w
    timeout 60 "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
    "$wineserver" -w
    for attempt in 1 2 3 4 5; do
        start_kuvra
        e2e_wait 90 "the window at $dpi dpi" e2e_viewable 'Kuvra 1\.0'
        e2e_wait 20 "the icon in the notification area at $dpi dpi" has_tray_icon
        e2e_wait_quietly 20 icon_painted && break
        [ "$attempt" -lt 5 ] || e2e_fail "wine left the icon unpainted five starts in a row"
        e2e_log "wine left the icon unpainted; the program is started once more"
        "$wineserver" -k
        "$wineserver" -w
    done
    window=$(e2e_main_window)
    sleep 2
    e2e_shot "windows-dpi-$dpi" 0
    check_rects "$dpi" "at $dpi dpi, at start"
    if [ "$dpi" = 96 ]; then
        width_96=$pane_width
    else
        # The pane grows with the scaling (within a few pixels of rounding).
        expected=$((width_96 * dpi / 96))
        [ "$pane_width" -ge $((expected - 4)) ] && [ "$pane_width" -le $((expected + 4)) ] ||
            e2e_fail "at $dpi dpi the strip pane is $pane_width pixels wide, not about $expected"
    fi
    e2e_log "at $dpi dpi: the strip pane $pane_width pixels wide, both controls cover their panes"
    # A resize by the window manager: the controls follow in device pixels.
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool windowsize "$window" $((WIDTH + 97)) $((HEIGHT + 61))
    sleep 2
    check_rects "$dpi" "at $dpi dpi, after a resize"
    # Minimised to the tray, a click on the icon brings it back.
    xdotool windowminimize "$window"
    e2e_wait 15 "the window to hide at $dpi dpi" hidden
    click_tray 1
    e2e_wait 15 "a click on the icon to restore the window at $dpi dpi" shown
    # Qt takes the manifest's awareness as its own: no word of a refused call.
    ! grep -i 'DpiAwareness' "$E2E_WORK/kuvra-$run.out" >&2 ||
        e2e_fail "at $dpi dpi Qt says its DPI awareness disagrees with the program's"
    e2e_log "at $dpi dpi: minimised and restored by the tray icon"
done
e2e_log "ok"
