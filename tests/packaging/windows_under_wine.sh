#!/usr/bin/env bash
# The Qt-free part built for Windows with mingw-w64 and run under wine, from the Linux build:
#   windows_under_wine.sh build  SOURCE_ROOT WINDOWS_BUILD   configure and build the Windows tree
#   windows_under_wine.sh tests  WINDOWS_BUILD               run every test executable under wine,
#       and the platform and folder tests again on a Japanese system; each run must run as many
#       cases as it lists, none failed or skipped, and the Windows-only suites must be among
#       them; the counts are printed
#   windows_under_wine.sh refresh WINDOWS_BUILD SOURCE_ROOT LINUX_TOOL
#       kuvra-refresh.exe and the Linux kuvra-refresh on copies of one full log: Kuvra.html,
#       Kuvra.swp and Kuvra.log must be byte for byte the same
#   windows_under_wine.sh report WINDOWS_BUILD SOURCE_ROOT LINUX_TOOL
#       kuvra-report.exe and the Linux kuvra-report on one full log with a few odd records: the
#       output of every format, period and range must be byte for byte the same, and a copy
#       beside a Kuvra.exe given no folder must read its own (the portable folder)
# Each program under wine has 300 s, so that a hung one ends the script and not the test's timeout.
# Wine runs in a private prefix inside the Windows build (WINEPREFIX, made on first use), with
# its messages off; the wineserver is ended, and waited for, when the script ends, whatever
# happened.
set -euo pipefail
source "$(dirname "$0")/../support/skip.sh"

mode=${1:?usage: windows_under_wine.sh build|tests|refresh|report ...}
shift

find_wine() {
    wine=$(command -v wine64 || true)
    [ -n "$wine" ] || wine=/usr/lib/wine/wine64
    wineserver=$(command -v wineserver || true)
    [ -n "$wineserver" ] || wineserver=/usr/lib/wine/wineserver
    [ -x "$wine" ] && [ -x "$wineserver" ] || kuvra_skip "wine64 not found (Debian package wine64)"
}

# The prefix is made once per Windows build; its mono and gecko installers are not wanted.
start_wine() {
    local tree=$1
    find_wine
    export WINEPREFIX="$tree/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    trap '"$wineserver" -k 2>/dev/null; "$wineserver" -w 2>/dev/null || true' EXIT
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        rm -rf "$WINEPREFIX"
        "$wine" wineboot -i >/dev/null 2>&1
        "$wineserver" -w
    fi
}

case "$mode" in
build)
    source_root=${1:?source root}
    tree=$(realpath -m "${2:?Windows build folder}")
    command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
        kuvra_skip "x86_64-w64-mingw32-g++-posix not found (Debian package g++-mingw-w64-x86-64-posix)"
    # The preset of the source tree, with the folder of this build; a folder that an older
    # checkout configured with another generator is configured anew.
    if [ -f "$tree/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$tree/CMakeCache.txt"; then
        rm -rf "$tree/CMakeCache.txt" "$tree/CMakeFiles"
    fi
    (cd "$source_root" && cmake --preset windows-mingw -B "$tree") >"$tree.configure.log" 2>&1 ||
        { cat "$tree.configure.log"; exit 1; }
    cmake --build "$tree" -j "$(nproc)"
    ;;

tests)
    tree=$(realpath -m "${1:?Windows build folder}")
    start_wine "$tree"
    results="$tree/results"
    rm -rf "$results"
    mkdir -p "$results"
    # Each run: executable, the Unix locale wine takes the system's language and code page from,
    # and that code page. Files, messages and paths are checked once more in Japanese (932).
    runs=("kuvra_calendar_tests C.UTF-8 1252"
        "kuvra_platform_core_tests C.UTF-8 1252" "kuvra_recording_tests C.UTF-8 1252"
        "kuvra_chart_tests C.UTF-8 1252" "kuvra_app_tests C.UTF-8 1252"
        "kuvra_fault_tests C.UTF-8 1252"
        "kuvra_platform_core_tests ja_JP.UTF-8 932" "kuvra_app_tests ja_JP.UTF-8 932")
    # The Japanese locale is made for this tree alone (LOCPATH), nothing on the system changes.
    locales="$tree/locales"
    if [ ! -d "$locales/ja_JP.UTF-8" ]; then
        mkdir -p "$locales"
        localedef -i ja_JP -f UTF-8 "$locales/ja_JP.UTF-8" ||
            { echo "FAIL: cannot make the ja_JP.UTF-8 locale (Debian package locales)"; exit 1; }
    fi
    # The cases that only the Windows build has: they must have run, not only compiled.
    windows_suites=(WindowsFiles WindowsClock WindowsScreenSaver WindowsAppFolder
        WindowsFiles/SystemReason)
    failures=0
    total=0
    for run in "${runs[@]}"; do
        read -r name locale codepage <<<"$run"
        label="$name ($locale)"
        exe="$tree/tests/$name.exe"
        if [ ! -f "$exe" ]; then
            echo "FAIL  $label: $exe was not built"
            failures=$((failures + 1))
            continue
        fi
        listed=$(timeout 120 "$wine" "$exe" --gtest_list_tests | tr -d '\r' | grep -c '^  ' || true)
        result="$results/$name.$locale"
        # Local time is checked in Tokyo: nine hours from UTC all year.
        status=0
        LOCPATH="$locales" LC_ALL="$locale" TZ=Asia/Tokyo KUVRA_EXPECT_UTC_OFFSET_MINUTES=540 \
            KUVRA_EXPECT_ANSI_CODE_PAGE="$codepage" \
            timeout 300 "$wine" "$exe" --gtest_output="xml:Z:${result//\//\\}.xml" >"$result.out" 2>&1 ||
            status=$?
        ran=0 failed=0 skipped=0
        if [ -f "$result.xml" ]; then
            ran=$(grep -c '<testcase .*result="completed"' "$result.xml" || true)
            skipped=$(grep -c '<testcase .*result="skipped"' "$result.xml" || true)
            failed=$(grep -c '<failure ' "$result.xml" || true)
        fi
        if [ "$status" -ne 0 ] || [ "$ran" -eq 0 ] || [ "$ran" -ne "$listed" ] ||
            [ "$failed" -ne 0 ] || [ "$skipped" -ne 0 ]; then
            echo "FAIL  $label: exit $status, $ran of $listed cases ran, $failed failed, $skipped skipped"
            tail -n 60 "$result.out"
            failures=$((failures + 1))
        elif grep -q 'name="ansi_code_page"' "$result.xml" &&
            grep 'name="ansi_code_page"' "$result.xml" | grep -qv "value=\"$codepage\""; then
            # The system-message cases record the code page they saw.
            echo "FAIL  $label: the cases did not run in code page $codepage"
            failures=$((failures + 1))
        else
            echo "ok    $label: $ran cases"
        fi
        total=$((total + ran))
    done
    if ! grep -q "name=\"ansi_code_page\" value=\"932\"" "$results"/*.ja_JP.UTF-8.xml 2>/dev/null; then
        echo "FAIL  no case ran in the Japanese code page"
        failures=$((failures + 1))
    fi
    for suite in "${windows_suites[@]}"; do
        if ! grep -qh "<testcase name=\"[^\"]*\" .*classname=\"$suite\"" "$results"/*.xml 2>/dev/null; then
            echo "FAIL  the Windows cases of $suite did not run"
            failures=$((failures + 1))
        fi
    done
    echo "$total test cases ran under wine in ${#runs[@]} runs, $failures failed"
    [ "$failures" -eq 0 ]
    ;;

refresh)
    tree=$(realpath -m "${1:?Windows build folder}")
    source_root=${2:?source root}
    linux_tool=${3:?Linux kuvra-refresh}
    start_wine "$tree"
    work="$tree/refresh-compare"
    rm -rf "$work"
    mkdir -p "$work/linux" "$work/windows"
    export TZ=Asia/Tokyo
    # Both tools must see the same today; a run across midnight is made again.
    for attempt in 1 2; do
        day=$(date +%F)
        python3 "$source_root/scripts/measure/make_full_log.py" "$work/Kuvra.log"
        cp "$work/Kuvra.log" "$work/linux/Kuvra.log"
        cp "$work/Kuvra.log" "$work/windows/Kuvra.log"
        "$linux_tool" "$work/linux"
        timeout 300 "$wine" "$tree/bin/kuvra-refresh.exe" "Z:${work//\//\\}\\windows"
        [ "$(date +%F)" = "$day" ] && break
    done
    lines=$(wc -l <"$work/linux/Kuvra.log")
    echo "full log: $(wc -l <"$work/Kuvra.log") records in, $lines after the refresh"
    # Every slot of the 91 days is in the compacted log, one CR LF line each.
    [ "$lines" -eq 26208 ] || { echo "FAIL  the Linux refresh kept $lines records, not 26208"; exit 1; }
    failures=0
    for file in Kuvra.html Kuvra.swp Kuvra.log; do
        if cmp "$work/linux/$file" "$work/windows/$file"; then
            echo "same  $file ($(wc -c <"$work/linux/$file") bytes)"
        else
            echo "FAIL  $file differs between the Linux and the Windows tool"
            failures=$((failures + 1))
        fi
    done
    [ "$failures" -eq 0 ]
    ;;

report)
    tree=$(realpath -m "${1:?Windows build folder}")
    source_root=${2:?source root}
    linux_tool=${3:?Linux kuvra-report}
    start_wine "$tree"
    work="$tree/report-compare"
    rm -rf "$work"
    mkdir -p "$work"
    export TZ=Asia/Tokyo
    failures=0
    # Both tools must see the same today; a run across midnight is made again.
    for attempt in 1 2; do
        day=$(date +%F)
        python3 "$source_root/scripts/measure/make_full_log.py" "$work/Kuvra.log"
        # A value that is no state, a key alone, and records dated after today.
        later=$(date -d tomorrow +%Y%m%d)
        printf '%s\r\n' "$(date +%Y%m%d)00001 " "$(date +%Y%m%d)0005" "${later}09000" "${later}09051" \
            >>"$work/Kuvra.log"
        failures=0
        for args in "" "--format csv" "--format json" "--days 10" "--format csv --days 1" \
                    "--by week" "--by=month --format=json" \
                    "--format=csv --from $(date -d '20 days ago' +%F) --to $(date -d '3 days ago' +%Y/%m/%d)"; do
            # shellcheck disable=SC2086 # the arguments are words
            "$linux_tool" $args "$work" >"$work/linux.out"
            # shellcheck disable=SC2086
            timeout 300 "$wine" "$tree/bin/kuvra-report.exe" $args "Z:${work//\//\\}" >"$work/windows.out"
            if cmp "$work/linux.out" "$work/windows.out"; then
                echo "same  kuvra-report ${args:-(table)}: $(wc -l <"$work/linux.out") lines, $(wc -c <"$work/linux.out") bytes"
            else
                echo "FAIL  kuvra-report ${args:-(table)} differs between Linux and Windows"
                diff "$work/linux.out" "$work/windows.out" | head -n 10 || true
                failures=$((failures + 1))
            fi
        done
        [ "$(date +%F)" = "$day" ] && break
    done
    # The odd records took part: the table notes them.
    "$linux_tool" "$work" >"$work/linux.out"
    for note in 'Slots with a value other than 0 or 1, counted as no record: 2' \
                'Records dated after today, kept in the log but on no day: 2'; do
        grep -qx "$note" "$work/linux.out" ||
            { echo "FAIL  the table lacks the line: $note"; failures=$((failures + 1)); }
    done
    # Without a folder, a copy beside Kuvra.exe reads the portable folder, as the program would.
    mkdir -p "$work/portable"
    cp "$tree/bin/kuvra-report.exe" "$work/Kuvra.log" "$work/portable/"
    : >"$work/portable/Kuvra.exe"
    "$linux_tool" --format csv "$work" >"$work/linux.out"
    timeout 300 "$wine" "$work/portable/kuvra-report.exe" --format=csv >"$work/windows.out" \
        2>"$work/windows.err" || true
    if cmp -s "$work/linux.out" "$work/windows.out" &&
        grep -q '^kuvra: reading Z:.*\\portable, the portable folder of the Kuvra beside it' \
            "$work/windows.err"; then
        echo "same  kuvra-report without a folder, beside Kuvra.exe: $(tr -d '\r' <"$work/windows.err")"
    else
        echo "FAIL  kuvra-report without a folder, beside Kuvra.exe: $(cat "$work/windows.err")"
        failures=$((failures + 1))
    fi
    [ "$failures" -eq 0 ]
    ;;

*)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac
