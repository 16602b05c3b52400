#!/usr/bin/env bash
# What Kuvra.exe costs under wine while its window is hidden in the tray: the proportional set
# size of the program's wine process, its wake-ups a minute (the seconds in which any of its
# threads ran, read each second) and its threads' context switches a minute (voluntary or not,
# as /proc/PID/task/*/status counts them), each thread's own count on standard error with its
# name. Count over 300 s or more to take in the record made at each five-minute slot. The shown PSS is printed too, for comparison. The program from the
# Windows ZIP runs in a fresh prefix on the project's virtual desktop (Xvfb, openbox, trayer), as
# tests/packaging/windows_desktop_e2e.sh runs it; the wineserver is another process and is not
# counted.
# Then the same figures of the least Qt Widgets program with a window and a tray icon
# (scripts/measure/windows_qt_floor, built here against the same Qt and run from the same
# folder), prefixed windows_qt_floor_: what any program of this Qt costs under wine.
# Prints one "name value unit" line per figure on standard output.
#
# usage: scripts/measure/windows_hidden.sh DESKTOP_TREE WINDOWS_TREE [HIDDEN_S] [SETTLE_S]
#   DESKTOP_TREE  the folder of Kuvra-1.00-win64.zip (build/windows-desktop)
#   WINDOWS_TREE  the Qt-free Windows build with the probe (build/windows)
#   HIDDEN_S      seconds counted hidden (default 120)
#   SETTLE_S      seconds waited after hiding before counting (default 20)
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib.sh"
desktop_tree=$(realpath -m "${1:?Windows desktop build folder}")
windows_tree=$(realpath -m "${2:?Windows build folder}")
hidden_s=${3:-120}
settle=${4:-20}
E2E_NAME=windows_hidden

zip=$desktop_tree/Kuvra-1.00-win64.zip
probe=$windows_tree/tests/kuvra_windows_probe.exe
[ -f "$zip" ] || e2e_fail "$zip was not built"

E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/kuvra-measure-windows.XXXXXX")
# The desktop tests' wine steps: the prefix of its own, the virtual desktop, the end trap.
source "$root/tests/packaging/windows_e2e_lib.sh"
windows_begin
windows_make_prefix
windows_unpack_zip "$zip"
# The 90 days before today, so that the chart pane has its whole page.
python3 "$root/scripts/measure/make_full_log.py" "$app/Kuvra.log"

# measure NAME PROGRAM TITLE: starts PROGRAM (a file of $app), waits for its window titled
# TITLE, minimises it, and prints NAME_shown_pss, NAME_hidden_pss and the other figures.
measure() {
    local name=$1 program=$2 title=$3 pid window before after pattern
    pattern=${title//./\\.}
    (cd "$app" && exec setsid "$wine" "$app/$program") >"$E2E_WORK/$name.out" 2>&1 &
    E2E_PIDS+=("$!")
    e2e_wait 90 "the window of $program" e2e_viewable "$pattern"
    [ "$name" != windows ] || e2e_wait 30 "the start-up refresh's swap file" test -f "$app/Kuvra.swp"
    # The program's own process, of this prefix.
    pid=$(windows_pids -x "$program")
    pid=${pid%%$'\n'*}
    [ -n "$pid" ] || e2e_fail "no $program process in this prefix"
    sleep "$settle"
    echo "${name}_shown_pss $(pss_mb "$pid") MB"
    echo "${name}_shown_private $(private_mb "$pid") MB"
    holders "$pid" "$name shown"
    e2e_log "$name shown: $(children "$title") lines of windows under the main window"

    window=$(e2e_window "$pattern")
    xdotool windowminimize "$window"
    e2e_wait 15 "the window to hide" bash -c "[ \"\$(xwininfo -id $window | awk '/Map State:/ {print \$3}')\" != IsViewable ]"
    sleep "$settle"
    e2e_log "$name hidden: $(children "$title") lines of windows under the main window"
    before=$(switches "$pid")
    # A wake-up is a second in which any thread of the process ran (its switches counted up):
    # the record made at a five-minute slot is one, however many switches it takes.
    local previous now active=0 second
    previous=$(total_switches "$pid")
    for ((second = 0; second < hidden_s; second++)); do
        sleep 1
        now=$(total_switches "$pid")
        [ "$now" = "$previous" ] || active=$((active + 1))
        previous=$now
    done
    after=$(switches "$pid")
    awk -v s="$hidden_s" -v n="$active" -v name="$name" \
        'BEGIN {printf "%s_hidden_wakeups_per_minute %.2f a minute over %ds (%d seconds with a thread running)\n", name, n * 60 / s, s, n}'
    echo "${name}_hidden_pss $(pss_mb "$pid") MB"
    echo "${name}_hidden_private $(private_mb "$pid") MB"
    holders "$pid" "$name hidden"
    awk -v s="$hidden_s" -v name="$name" '
        NR == FNR {start[$1] = $3; next}
        {own = $3 - ($1 in start ? start[$1] : 0); total += own
         if (own > 0) printf "[windows_hidden] %s thread %s %s: %d (%.2f a minute)\n", name, $1, $2, own, own * 60 / s > "/dev/stderr"}
        END {printf "%s_hidden_switches_per_minute %.2f a minute over %ds (%d in all)\n", name, total * 60 / s, s, total}' \
        <(echo "$before") <(echo "$after")
    kill "$pid" 2>/dev/null || true
    "$wineserver" -w 2>/dev/null &
    e2e_wait 30 "$program to end" bash -c "! kill -0 $pid 2>/dev/null"
}

pss_mb() { awk '/^Pss:/ {printf "%.1f", $2 / 1024}' /proc/"$1"/smaps_rollup; }
# The pages only this process maps: PSS less what other wine processes share of wine's own
# libraries, which depends on what else runs on the machine.
private_mb() { awk '/^Private_(Clean|Dirty):/ {kb += $2} END {printf "%.1f", kb / 1024}' /proc/"$1"/smaps_rollup; }
# The largest holders of PSS, by mapped file (or [heap], anonymous), on standard error.
holders() {
    awk '/^[0-9a-f]+-[0-9a-f]+ / {name = (NF >= 6 ? $6 : "[anonymous]")} /^Pss:/ {pss[name] += $2}
         END {for (n in pss) if (pss[n] >= 1024) printf "%8.1f MB  %s\n", pss[n] / 1024, n}' \
        /proc/"$1"/smaps | sort -rn | head -n 12 | sed "s/^/[windows_hidden] $2 /" >&2
}
children() { timeout 60 "$wine" "$probe" windows "$1" 2>/dev/null | tr -d '\r' | grep -c . || true; }
total_switches() { switches "$1" | awk '{n += $3} END {print n + 0}'; }
# "TID NAME SWITCHES" for each thread of a process.
switches() {
    local task
    for task in /proc/"$1"/task/*; do
        awk -v id="${task##*/}" '
            /^Name:/ {name = $2}
            /^voluntary_ctxt_switches:/ {v = $2}
            /^nonvoluntary_ctxt_switches:/ {n = $2}
            END {if (name != "") print id, name, v + n}' "$task/status" 2>/dev/null || true
    done
}

measure windows Kuvra.exe 'Kuvra 1.0'

# The least Qt program, built against the Qt of the ZIP's tree and placed beside its DLLs,
# its sections aligned as the ZIP's are.
qt_prefix=$(cat "$desktop_tree/.qt-prefix" 2>/dev/null || true)
[ -n "$qt_prefix" ] || e2e_fail "$desktop_tree/.qt-prefix names no Qt for Windows"
floor_build=$E2E_WORK/qt-floor
cmake -S "$root/scripts/measure/windows_qt_floor" -B "$floor_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_EXE_LINKER_FLAGS= \
    >"$E2E_WORK/qt-floor-build.out" 2>&1 &&
    cmake --build "$floor_build" >>"$E2E_WORK/qt-floor-build.out" 2>&1 ||
    { cat "$E2E_WORK/qt-floor-build.out" >&2; e2e_fail "the least Qt program did not build"; }
x86_64-w64-mingw32-objcopy --strip-unneeded --file-alignment 0x1000 "$floor_build/qt_floor.exe" "$app/qt_floor.exe"
measure windows_qt_floor qt_floor.exe 'Qt floor'
