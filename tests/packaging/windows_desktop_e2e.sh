#!/usr/bin/env bash
# Kuvra.exe from the Windows ZIP, unpacked into a fresh folder and driven under wine on the
# project's virtual desktop (Xvfb, openbox, trayer) as a user would:
#   the window and its texts (screenshots), the panes (the system's control or the empty pane's
#   one line, and the chart address handed to the control), the start-up refresh's three files
#   byte for byte as the Linux tool writes them from the same log, the icon in the tray,
#   minimising and restoring by a left and a right click on it, a second copy's message and the
#   hidden window it brings back (and requests on the running copy's pipe that it refuses), records
#   on the five-minute grid, a refresh that fails (the log held open by another program) and
#   recording after it, and the exit question: No keeps recording, Yes ends it and takes the icon.
# The clock of the wine processes is moved with libfaketime (an offset file that wineserver and
# every wine process read), and each move is told as Windows tells a time set by the user:
# WM_TIMECHANGE to every top-level window, at which the program arms its alarm anew. Wine runs in a prefix of its own in the test's folder, without its
# mono and gecko installers; wineserver -k ends every Windows process at the end, however it ends.
# Usage: windows_desktop_e2e.sh DESKTOP_TREE WINDOWS_TREE LINUX_REFRESH_TOOL SCREENSHOT_FOLDER
source "$(dirname "$0")/../e2e/lib.sh"
desktop_tree=$(realpath -m "${1:?Windows desktop build folder}")
windows_tree=$(realpath -m "${2:?Windows build folder}")
linux_tool=${3:?the Linux kuvra-refresh}
E2E_SHOTS=${4:?screenshot folder}
E2E_NAME=windows_desktop

zip=$desktop_tree/Kuvra-1.00-win64.zip
probe=$windows_tree/tests/kuvra_windows_probe.exe
hold_open=$windows_tree/tests/kuvra_hold_open.exe
E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/kuvra-e2e-windows.XXXXXX")
source "$(dirname "$0")/windows_e2e_lib.sh"
windows_begin
for file in "$zip" "$probe" "$hold_open"; do
    [ -f "$file" ] || e2e_fail "$file was not built"
done
mkdir -p "$E2E_SHOTS"
# A fixed day: the wine processes' clock is set back to it. The prefix itself is made on the
# real clock.
day=2026-03-02
e2e_set_clock "$day 09:00:30"
windows_make_prefix

windows_unpack_zip "$zip"
# --help and --version with standard output handed in (here a file, as a command prompt's
# redirection gives it): written there, no box, before any window.
for option in --version --help; do
    faked timeout 60 "$wine" "$app/Kuvra.exe" "$option" >"$E2E_WORK/answer.out" 2>&1 ||
        e2e_fail "Kuvra.exe $option did not answer: $(cat "$E2E_WORK/answer.out")"
    e2e_log "Kuvra.exe $option: $(tr -d '\r' <"$E2E_WORK/answer.out" | head -n1)"
done
grep -q -- '--version' "$E2E_WORK/answer.out" || e2e_fail "no usage from --help: $(cat "$E2E_WORK/answer.out")"
# A full log of the 90 days before today; today's records are the program's own.
faked python3 "$E2E_LIB_DIR/../../scripts/measure/make_full_log.py" "$E2E_WORK/full.log"
grep -v "^$(date -d "$day" +%Y%m%d)" "$E2E_WORK/full.log" >"$app/Kuvra.log"
mkdir "$E2E_WORK/linux"
cp "$app/Kuvra.log" "$E2E_WORK/linux/Kuvra.log"

run=0
start_kuvra() {
    run=$((run + 1))
    (cd "$app" && exec setsid env LD_PRELOAD="$E2E_FAKETIME_LIB" "$wine" "$app/Kuvra.exe") \
        >"$E2E_WORK/kuvra-$run.out" 2>&1 &
    KUVRA_PID=$!
    E2E_PIDS+=("$KUVRA_PID")
}
probe_windows() { faked timeout 60 "$wine" "$probe" windows "Kuvra 1.0" | tr -d '\r'; }
# Told of each move of the clock once the program runs (lib.sh calls it once libfaketime has read
# the moved file): the message the system's time settings send.
tell_time_change() {
    local reply
    reply=$(faked timeout 60 "$wine" "$probe" timechange | tr -d '\r') || true
    [ "$reply" = "sent: WM_TIMECHANGE" ] || e2e_fail "WM_TIMECHANGE was not sent: $reply"
}

# --- Start-up: the window, its texts, the first refresh --------------------------------------
# Wine's notification area sometimes docks the icon and then neither paints it nor passes it a
# click (a race in wine's shell, in about one start of three or four here, and in several starts
# in a row on a loaded machine); then the program is ended and started once more, as a user
# would, and the test says so.
attempts=5
for attempt in $(seq "$attempts"); do
    start_kuvra
    first=$KUVRA_PID
    e2e_wait 90 "the window" e2e_viewable 'Kuvra 1\.0'
    e2e_wait 30 "the start-up refresh's swap file" test -f "$app/Kuvra.swp"
    e2e_wait 20 "the icon in the notification area" has_tray_icon
    e2e_wait_quietly 20 icon_painted && break
    [ "$attempt" -lt "$attempts" ] || e2e_fail "wine left the icon unpainted $attempts starts in a row"
    e2e_log "wine left the icon unpainted; the program is started once more"
    "$wineserver" -k
    "$wineserver" -w
    wait "$first" 2>/dev/null || true
done
E2E_CLOCK_TELL=tell_time_change
e2e_shot windows-window 2
window=$(e2e_main_window)
geometry=$(xwininfo -id "$window" | awk '/Width:|Height:/ {printf "%s ", $2}')
e2e_log "window ${geometry}pixels"

# The Linux tool on the same log at the same time gives the same three files.
faked "$linux_tool" "$E2E_WORK/linux"
for file in Kuvra.html Kuvra.swp Kuvra.log; do
    cmp "$E2E_WORK/linux/$file" "$app/$file" || e2e_fail "$file differs from the Linux program's"
    e2e_log "same  $file ($(wc -c <"$app/$file") bytes)"
done

# What the program's process holds: no OpenGL driver (Qt asks for no Direct3D adapter for a
# raster window, which under wine opens Mesa's), and Qt's code mapped from its DLL's file (its
# sections start on pages of the file), not read into memory of the process's own.
kuvra_process=$(windows_pids -x Kuvra.exe)
kuvra_process=${kuvra_process%%$'\n'*}
[ -n "$kuvra_process" ] || e2e_fail "no Kuvra.exe process in this prefix"
maps=$(cat "/proc/$kuvra_process/maps")
drivers=$(awk '$6 ~ /(swrast_dri|libLLVM|libGLX|libGL\.so|libEGL)/ {print $6}' <<<"$maps" | sort -u)
[ -z "$drivers" ] || e2e_fail "the program loaded an OpenGL driver: $(tr '\n' ' ' <<<"$drivers")"
awk -v dll="$app/Qt6Gui.dll" '$2 ~ /x/ && $6 == dll {found = 1} END {exit !found}' <<<"$maps" ||
    e2e_fail "Qt6Gui.dll's code is not mapped from its file"
e2e_log "no OpenGL driver in the program's process; Qt's code mapped from its DLLs"

# The panes: the system's control takes the chart address, or the pane says why it is empty.
panes=$(probe_windows)
e2e_log "child windows of the main window:"
echo "$panes" >&2
chart_url="file:///Z:${app}/Kuvra.html?n="
controls=yes
if grep -qF "kuvra: the pane stays empty:" "$E2E_WORK/kuvra-$run.out"; then
    controls=no
    lines=$(grep -cF "kuvra: the pane stays empty:" "$E2E_WORK/kuvra-$run.out")
    [ "$lines" -eq 2 ] || e2e_fail "$lines lines for two empty panes"
    e2e_log "the control could not be created: $(grep -m1 -F 'kuvra: the pane stays empty:' "$E2E_WORK/kuvra-$run.out")"
else
    grep -F "| $chart_url" <<<"$panes" | grep -q '#latest$' ||
        e2e_fail "no pane was sent to the chart page ${chart_url}N#latest"
    e2e_log "the system's web browser control was created and sent to the chart page"
fi

# --- The tray: minimising hides, a left and a right click restore -----------------------------
hidden() { [ "$(e2e_map_state "$window")" != IsViewable ]; }
shown() { [ "$(e2e_map_state "$window")" = IsViewable ]; }
for button in 1 3; do
    sleep 1
    xdotool windowminimize "$window"
    e2e_wait 15 "the window to hide (before button $button)" hidden
    [ "$button" = 1 ] && e2e_shot windows-minimised 0.5
    # Hidden, the controls and their pages are let go: only the panes' own windows are left.
    if [ "$controls" = yes ]; then
        hidden_panes=$(probe_windows)
        [ "$(grep -c . <<<"$hidden_panes")" -lt "$(grep -c . <<<"$panes")" ] ||
            e2e_fail "the controls' windows stay while hidden:"$'\n'"$hidden_panes"
    fi
    has_tray_icon || e2e_fail "the icon went with the window; the notification area holds:" \
        "$(xwininfo -tree -id "$(e2e_tray_panel)" 2>&1 | tr '\n' ' ')"
    click_tray "$button"
    e2e_wait 15 "button $button on the icon to restore the window" shown
done
e2e_shot windows-restored 1
# Shown again, the controls are made again, the chart's sent to its remembered address.
if [ "$controls" = yes ]; then
    controls_back() { [ "$(probe_windows | grep -c .)" -eq "$(grep -c . <<<"$panes")" ]; }
    e2e_wait 30 "the controls made again" controls_back
    grep -F "| $chart_url" <<<"$(probe_windows)" | grep -q '#latest$' ||
        e2e_fail "the chart pane's control, made again, was not sent to ${chart_url}N#latest"
    e2e_log "the controls went while hidden and came back at the chart's address"
fi

# --- A second copy brings the hidden window back, shows its message and ends --------------------
# The running copy listens on a named pipe of its folder; what is not a later start's one line
# is refused, leaves the window hidden, and keeps no later start out.
sleep 1
xdotool windowminimize "$window"
e2e_wait 15 "the window to hide (before the second copy)" hidden
# The pipe's name as the program makes it: the SHA-256 of the folder (its drive path under wine)
# and the user's profile folder, in Qt's spelling. Wine cannot list the pipes; a wrong name here
# only ever fails the cases below, which must connect.
profile=$(faked timeout 60 "$wine" cmd /c echo %USERPROFILE% | tr -d '\r')
pipe=kuvra-instance-$(printf 'Z:%s\n%s' "$(realpath "$app")" "${profile//\\//}" | sha256sum | cut -c1-32)
e2e_log "the running copy listens on \\\\.\\pipe\\$pipe"
oversized=$(printf 'show%.0s' {1..25})
refused=(
    "another line|hello\n"
    "the request twice in one write|show\nshow\n"
    "the request with more after it|show\nx"
    "a line longer than a request may be|${oversized}\n"
    "text with no line end, longer than a request may be|$oversized"
    "the request without its line end (held, then let go)|show"
    "nothing (a client that only connects, let go)|"
)
for case in "${refused[@]}"; do
    what=${case%%|*}
    reply=$(faked timeout 60 "$wine" "$probe" send "$pipe" "${case#*|}" | tr -d '\r')
    grep -qx 'connected: yes' <<<"$reply" || e2e_fail "$what: no connection: $reply"
    grep -qx 'answer: ' <<<"$reply" || e2e_fail "$what: answered: $reply"
    grep -qx 'end: closed' <<<"$reply" || e2e_fail "$what: the running copy kept the pipe open"
    e2e_log "refused  $what"
done
hidden || e2e_fail "a refused request brought the window back"

before=$(cd "$app" && md5sum Kuvra.html Kuvra.swp Kuvra.log)
# The second copy's message, or its end without one (then it failed, and the test with it). A
# copy that still runs with nothing shown after a minute has its threads' stacks printed; one
# such start under wine has been seen in a run of the whole suite and not again in some 40 tries
# here, so it is started once more, and the test says so.
message_or_end() { e2e_viewable 'Kuvra' || ! e2e_alive "$second"; }
for attempt in 1 2; do
    start_kuvra
    second=$KUVRA_PID
    e2e_wait_quietly 60 message_or_end && e2e_viewable 'Kuvra' && break
    if ! e2e_alive "$second"; then
        status=0
        wait "$second" || status=$?
        e2e_fail "the second copy ended with status $status and no message"
    fi
    e2e_log "the second copy has shown nothing for 60 s; where its threads wait:"
    env WINEDLLOVERRIDES= LD_PRELOAD="$E2E_FAKETIME_LIB" timeout 60 "$wine" winedbg --command "bt all" 2>&1 |
        awk '/^Backtracing for thread/ {keep = /Kuvra\.exe/} keep' >&2 || true
    kill "$second" 2>/dev/null || true
    e2e_wait 20 "the second copy to end" bash -c "! kill -0 $second"
    [ "$attempt" -lt 2 ] || e2e_fail "timed out after 60s waiting for the second copy's message, twice"
done
e2e_wait 15 "the running copy's window to come back" shown
e2e_shot windows-second-copy 1
grep -qF "its window is brought to the front" "$E2E_WORK/kuvra-$run.out" ||
    e2e_fail "the second copy says: $(grep -F 'already running' "$E2E_WORK/kuvra-$run.out")"
[ "$(tray_icon_count)" -eq 1 ] || e2e_fail "the second copy added an icon"
e2e_key 'Kuvra' Return
e2e_wait 30 "the second copy to end" bash -c "! kill -0 $second"
[ "$before" = "$(cd "$app" && md5sum Kuvra.html Kuvra.swp Kuvra.log)" ] ||
    e2e_fail "the second copy changed the files"
e2e_alive "$first" || e2e_fail "the first copy ended"
shown || e2e_fail "the running copy's window went with the second copy's message"

# --- Records on the five-minute grid --------------------------------------------------------------
e2e_expect_record "$day 09:05" 0
e2e_expect_record "$day 09:10" 0
off_grid=$(tr -d '\r' <"$app/Kuvra.log" | awk 'substr($0, 12, 1) !~ /[05]/' | head -n3)
[ -z "$off_grid" ] || e2e_fail "records off the five-minute grid: $off_grid"

# --- A refresh that fails shows its box, and recording goes on --------------------------------
coproc HOLD { faked "$wine" "$hold_open" "$(winpath "$app/Kuvra.log")"; }
read -r -t 60 held <&"${HOLD[0]}" || true
[ "${held%$'\r'}" = held ] || e2e_fail "the log could not be held open"
e2e_set_clock "$day 09:12:00"
e2e_key 'Kuvra 1\.0' space   # the refresh button has the focus first
e2e_wait 30 "the failed refresh's message box" e2e_viewable 'Kuvra'
e2e_shot windows-refresh-failed 1
e2e_key 'Kuvra' Return
e2e_wait 15 "the box to go" bash -c "! xdotool search --onlyvisible --name '^Kuvra\$'"
# While the log is held the 09:15 record cannot be appended; it waits, and lands with the next
# one once the log is free again. The program, which has no console here, says nothing of it:
# the log is looked at 5 s after the due second.
key_0915=$(date -d "$day 09:15" +%Y%m%d%H%M)
e2e_clock_before "$day 09:15"
e2e_wait_for_clock "$day 09:15:05"
! e2e_has_record "$key_0915" || e2e_fail "09:15 was appended to a log held without sharing"
exec {HOLD[1]}>&-
wait "$HOLD_PID" 2>/dev/null || true
e2e_expect_record "$day 09:20" 0
[ "$(e2e_record_of "$key_0915")" = 0 ] || e2e_fail "the held 09:15 record did not land after the log was freed"
e2e_log "09:15 landed with 09:20 after the failed refresh"
e2e_alive "$first" || e2e_fail "the program ended after the failed refresh"

# --- The exit question: No keeps recording, Yes ends the program ------------------------------
wmctrl -c 'Kuvra 1.0'
e2e_wait 15 "the exit question" e2e_viewable 'Kuvra'
e2e_shot windows-exit-question 1
e2e_key 'Kuvra' Escape   # No
e2e_wait 15 "the question to go" bash -c "! xdotool search --onlyvisible --name '^Kuvra\$'"
e2e_alive "$first" || e2e_fail "No ended the program"
has_tray_icon || e2e_fail "No removed the icon"
e2e_expect_record "$day 09:25" 0

wmctrl -c 'Kuvra 1.0'
e2e_wait 15 "the exit question again" e2e_viewable 'Kuvra'
e2e_key 'Kuvra' Return   # Yes, the default button
e2e_wait 30 "the program to end" bash -c "! kill -0 $first"
status=0
wait "$first" || status=$?
[ "$status" -eq 0 ] || e2e_fail "the program ended with status $status"
no_tray_icon() { [ "$(tray_icon_count)" -eq 0 ]; }
e2e_wait 10 "the icon to go" no_tray_icon
e2e_log "ok"
