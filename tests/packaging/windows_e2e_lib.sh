# Shared steps of the tests that drive the Windows program under wine on the project's virtual
# desktop (Xvfb, openbox, trayer): the wine prefix of the test's own, the clock of its programs,
# the notification area's icons. Sourced after tests/e2e/lib.sh, with E2E_WORK set:
#   windows_begin         wine found (or the test skipped), the end trap, the desktop started,
#                         HOME, WINEPREFIX and the clock's files in E2E_WORK
#   windows_make_prefix   the prefix, made on the real clock, complete before it returns
#   windows_unpack_zip    the ZIP unpacked as "Extract All" does it
# The wineserver -k of the end trap ends every Windows process of the prefix, however it ends.

wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
wineserver=$(command -v wineserver || true)
[ -n "$wineserver" ] || wineserver=/usr/lib/wine/wineserver

windows_end() {
    local status=$?
    set +e
    if [ -n "${WINEPREFIX:-}" ]; then
        "$wineserver" -k 2>/dev/null
        "$wineserver" -w 2>/dev/null
    fi
    # e2e_end takes the status from the command before it.
    (exit "$status")
    e2e_end
}

windows_begin() {
    [ -x "$wine" ] && [ -x "$wineserver" ] || e2e_skip "wine64 not found (Debian package wine64)"
    e2e_need Xvfb openbox trayer xdotool wmctrl xwininfo xprop import convert setsid python3
    E2E_FAKETIME_LIB=$(e2e_faketime_lib)
    [ -n "$E2E_FAKETIME_LIB" ] || e2e_skip "libfaketime is not installed (package libfaketime)"
    trap windows_end EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    mkdir -p "$E2E_WORK/home" "$E2E_WORK/run"
    chmod 700 "$E2E_WORK/run"
    export HOME=$E2E_WORK/home XDG_RUNTIME_DIR=$E2E_WORK/run TZ=Asia/Tokyo
    VD_WORK=$E2E_WORK
    VD_BUS=private
    vd_start || e2e_fail "the virtual desktop did not start"
    # No mono or gecko installers, and no debugger: a crash ends the program at once.
    export WINEPREFIX=$E2E_WORK/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
    # Files keep their true times (NO_FAKE_STAT): wine compares its setup file's time with the
    # one the prefix noted, and a shifted time would have it bring the prefix up to date at every
    # start, restarting its shell and with it the notification area's icons.
    export FAKETIME_TIMESTAMP_FILE=$E2E_WORK/clock FAKETIME_CACHE_DURATION=1 \
        FAKETIME_DONT_FAKE_MONOTONIC=1 NO_FAKE_STAT=1
    printf '+0\n' >"$E2E_WORK/clock"
}

# windows_unpack_zip ZIP: the ZIP as Windows' "Extract All" unpacks it, into a folder of
# E2E_WORK named as the ZIP, where the program's files land; sets app and E2E_APP to it.
windows_unpack_zip() {
    app=$E2E_WORK/$(basename "$1" .zip)
    mkdir -p "$app"
    cmake -E chdir "$app" cmake -E tar xf "$1"
    [ -f "$app/Kuvra.exe" ] || e2e_fail "the ZIP has no Kuvra.exe at its top"
    E2E_APP=$app
}

faked() { LD_PRELOAD=$E2E_FAKETIME_LIB "$@"; }

# windows_pids PGREP_ARGS...: the processes that pgrep finds with these arguments and that run in
# this prefix (wine's loader becomes the program, named after it; other tests' prefixes may run
# a program of that name at the same time).
windows_pids() {
    local pid
    for pid in $(pgrep "$@" || true); do
        { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$pid"
    done
    return 0
}
winpath() { echo "Z:${1//\//\\}"; }

windows_make_prefix() {
    local start=$SECONDS
    "$wine" wineboot -i >/dev/null 2>&1
    # Until the prefix is complete: a start that finds it half made would bring it up to date again.
    "$wineserver" -w
    e2e_log "wine prefix made in $((SECONDS - start)) s"
}

# Wine's explorer.exe docks each icon of the prefix into the notification area as a window of
# its own; only the program makes icons in these prefixes. A walk of the window tree fails when
# a window goes during it (the frame of a window that is being minimised, a box that closed);
# such a read is made again, not taken for no icon.
tray_icons() {
    local panel tree
    for _ in 1 2 3 4 5; do
        if panel=$(e2e_tray_panel) && tree=$(xwininfo -tree -id "$panel" 2>/dev/null); then
            awk '/\("explorer\.exe" "explorer\.exe"\)/ {print $1}' <<<"$tree"
            return 0
        fi
        sleep 0.2
    done
}
tray_icon_count() { tray_icons | grep -c . || true; }
has_tray_icon() { [ "$(tray_icon_count)" -ge 1 ]; }
click_tray() {
    local icon X Y WIDTH HEIGHT SCREEN WINDOW
    icon=$(tray_icons | head -n1)
    [ -n "$icon" ] || e2e_fail "no icon in the notification area"
    eval "$(xdotool getwindowgeometry --shell "$icon")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click "$1"
}
# Wine's notification area sometimes docks the icon and then neither paints it nor passes it a
# click (a race in wine's shell); a test that clicks it starts the program once more then.
icon_painted() {
    local icon
    icon=$(tray_icons | head -n1)
    [ -n "$icon" ] && [ "$(import -window "$icon" png:- 2>/dev/null | convert png:- -format %k info:-)" -gt 1 ]
}
