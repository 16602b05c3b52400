#!/usr/bin/env bash
# The end of the user's session under wine (`wineboot --end-session`: WM_QUERYENDSESSION, then
# WM_ENDSESSION to every top-level window, as Windows sends them at a sign-out or a shut-down),
# for Kuvra.exe from the Windows ZIP, in a table of cases: the window shown; hidden into the tray
# with a record held by a log that another program holds open, freed before the end; hidden with
# the log held through the end. Each time: no box (neither the exit question nor wine's "not
# responding" one), the program ended with status 0 within a few seconds, the held record
# written (or said lost, on the program's standard error), the lock file gone.
# Usage: windows_session_end.sh DESKTOP_TREE WINDOWS_TREE
source "$(dirname "$0")/../e2e/lib.sh"
desktop_tree=$(realpath -m "${1:?Windows desktop build folder}")
windows_tree=$(realpath -m "${2:?Windows build folder}")
E2E_NAME=windows_session_end

zip=$desktop_tree/Kuvra-1.00-win64.zip
probe=$windows_tree/tests/kuvra_windows_probe.exe
hold_open=$windows_tree/tests/kuvra_hold_open.exe
for file in "$zip" "$probe" "$hold_open"; do
    [ -f "$file" ] || e2e_fail "$file was not built"
done

E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/kuvra-e2e-session-end.XXXXXX")
source "$(dirname "$0")/windows_e2e_lib.sh"
windows_begin
day=2026-03-02
windows_make_prefix

windows_unpack_zip "$zip"

# A box of the program (the exit question is titled "Kuvra") or wine's own about a program that
# does not answer the session's end.
a_box() {
    xdotool search --onlyvisible --name '^Kuvra$' 2>/dev/null | grep -q . ||
        xdotool search --onlyvisible --name 'not responding|応答' 2>/dev/null | grep -q .
}

# case NAME HIDDEN HOLD: HOLD none | freed (the log held over 09:05, freed before the end) |
# kept (held through the end).
cases=(
    "shown no none"
    "hidden-freed yes freed"
    "hidden-kept yes kept"
)
run=0
for entry in "${cases[@]}"; do
    read -r name hide hold <<<"$entry"
    run=$((run + 1))
    e2e_log "--- $name"
    key_0905=$(date -d "$day 09:05" +%Y%m%d%H%M)
    sed -i "/^$key_0905/d" "$app/Kuvra.log" 2>/dev/null || true
    e2e_set_clock "$day 09:04:35"
    (cd "$app" && exec setsid env LD_PRELOAD="$E2E_FAKETIME_LIB" "$wine" "$app/Kuvra.exe") \
        >"$E2E_WORK/kuvra-$run.out" 2>&1 &
    pid=$!
    E2E_PIDS+=("$pid")
    e2e_wait 90 "the window" e2e_viewable 'Kuvra 1\.0'
    e2e_wait 30 "the start-up refresh's swap file" test -f "$app/Kuvra.swp"
    [ -f "$app/Kuvra.lock" ] || e2e_fail "no lock file while the program runs"
    window=$(e2e_main_window)
    if [ "$hide" = yes ]; then
        xdotool windowminimize "$window"
        e2e_wait 15 "the window to hide" bash -c "[ \"\$(xwininfo -id $window | awk '/Map State:/ {print \$3}')\" != IsViewable ]"
    fi
    if [ "$hold" != none ]; then
        coproc HOLD { faked "$wine" "$hold_open" "$(winpath "$app/Kuvra.log")"; }
        read -r -t 60 held <&"${HOLD[0]}" || true
        [ "${held%$'\r'}" = held ] || e2e_fail "the log could not be held open"
    fi
    e2e_wait_for_clock "$day 09:05:06"
    if [ "$hold" != none ]; then
        ! e2e_has_record "$key_0905" || e2e_fail "09:05 was appended to a log held without sharing"
    else
        e2e_wait 15 "the record of 09:05" e2e_has_record "$key_0905"
    fi
    if [ "$hold" = freed ]; then
        exec {HOLD[1]}>&-
        wait "$HOLD_PID" 2>/dev/null || true
    fi

    started=$(date +%s%N)
    faked timeout 120 "$wine" wineboot --end-session >"$E2E_WORK/wineboot-$run.out" 2>&1 &
    wineboot=$!
    box=no
    while e2e_alive "$pid"; do
        a_box && box=yes && break
        (( ($(date +%s%N) - started) / 1000000000 < 60 )) || break
        sleep 0.1
    done
    [ "$box" = no ] || e2e_fail "$name: a box came up at the session's end"
    e2e_alive "$pid" && e2e_fail "$name: the program still runs 60 s after the session's end"
    ended_ms=$((($(date +%s%N) - started) / 1000000))
    status=0
    wait "$pid" || status=$?
    wait "$wineboot" || true
    e2e_log "$name: ended in $ended_ms ms after wineboot --end-session began, status $status"
    [ "$status" -eq 0 ] || e2e_fail "$name: the program ended with status $status"
    [ ! -e "$app/Kuvra.lock" ] || e2e_fail "$name: the lock file is left"
    tr -d '\r' <"$E2E_WORK/kuvra-$run.out" | grep -qx 'kuvra: ending on \(log-off\|shut-down\)' ||
        e2e_fail "$name: the program did not say why it ended: $(tail -n3 "$E2E_WORK/kuvra-$run.out")"
    case $hold in
    none | freed)
        [ "$(e2e_record_of "$key_0905")" = 0 ] || e2e_fail "$name: 09:05 is not in the log"
        ;;
    kept)
        ! e2e_has_record "$key_0905" || e2e_fail "$name: 09:05 was written to a log held without sharing"
        tr -d '\r' <"$E2E_WORK/kuvra-$run.out" | grep -q 'kuvra: 1 record could not be written to the log and is lost' ||
            e2e_fail "$name: the lost record was not said: $(tail -n3 "$E2E_WORK/kuvra-$run.out")"
        exec {HOLD[1]}>&-
        wait "$HOLD_PID" 2>/dev/null || true
        ;;
    esac
    # What is left of the session (the shell, its notification area) goes before the next start.
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w
done
e2e_log "PASS"
