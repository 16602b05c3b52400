#!/usr/bin/env bash
# Each library includes only the headers of the libraries it links: a source of the library
# that includes a header across the layers that the CMakeLists do not list fails to compile.
# Usage: include_roots_check.sh COMPILER TARGET=DIR:DIR... ...
# Each TARGET=... names a library and the include directories that its own sources compile with.
# A source of that library including a header either compiles (the layer below) or is refused
# with the header not found (a layer the library does not link, or one above it).
set -u
cxx=${1:?usage: include_roots_check.sh COMPILER TARGET=DIRS...}
shift
declare -A dirs
for arg in "$@"; do
    dirs[${arg%%=*}]=${arg#*=}
done

# library             header                        expected
cases=(
    "kuvra_calendar       calendar/calendar.h           compiles"
    "kuvra_calendar       platform/clock.h              refused"
    "kuvra_platform_core  calendar/calendar.h           compiles"
    "kuvra_platform_core  platform/file_system.h        compiles"
    "kuvra_platform_core  recording/sampler.h           refused"
    "kuvra_platform_core  chart/slot_map.h              refused"
    "kuvra_recording      recording/tick_scheduler.h    compiles"
    "kuvra_recording      chart/slot_map.h              refused"
    "kuvra_recording      app/recorder.h                refused"
    "kuvra_chart          chart/slot_map.h              compiles"
    "kuvra_chart          platform/file_system.h        compiles"
    "kuvra_chart          recording/sampler.h           refused"
    "kuvra_chart          app/app_files.h               refused"
    "kuvra_app            chart/slot_map.h              compiles"
    "kuvra_app            recording/sampler.h           compiles"
    "kuvra_app            window/window_rules.h         refused"
    "kuvra_app            panes/protocol/pane_role.h    refused"
    "kuvra_pane_protocol  app/app_files.h               refused"
    "kuvra_pane_protocol  panes/window/browser_pane.h   refused"
    "kuvra_pane_host      panes/protocol/pane_role.h    compiles"
    "kuvra_pane_host      chart/slot_map.h              compiles"
    "kuvra_pane_host      panes/window/hosted_pane.h    refused"
    "kuvra_pane_host      app/app_files.h               refused"
    "kuvra_pane_host      window/window_rules.h         refused"
    "kuvra_pane_host      recording/sampler.h           refused"
    "kuvra_panes          window/window_rules.h         refused"
    "kuvra_panes          app/app_files.h               refused"
    "kuvra_panes          panes/host/pane_rules.h       refused"
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
checked=0
for line in "${cases[@]}"; do
    read -r target header expected <<<"$line"
    if [ -z "${dirs[$target]+set}" ]; then
        continue  # a library this build does not make (the desktop's, in a Qt-free build)
    fi
    flags=()
    IFS=: read -r -a list <<<"${dirs[$target]}"
    for dir in "${list[@]}"; do
        [ -n "$dir" ] && flags+=("-I$dir")
    done
    printf '#include "%s"\n' "$header" >"$work/probe.cpp"
    if "$cxx" -std=c++20 -fsyntax-only "${flags[@]}" "$work/probe.cpp" 2>"$work/errors"; then
        got=compiles
    elif grep -q "$header: No such file" "$work/errors"; then
        got=refused
    else
        got=error
    fi
    checked=$((checked + 1))
    if [ "$got" = "$expected" ]; then
        echo "ok    $target: $header $got"
    else
        echo "FAIL  $target: $header $got, expected $expected"
        sed 's/^/      /' "$work/errors" | head -5
        failures=$((failures + 1))
    fi
done
echo "$checked checked, $failures failed"
[ "$checked" -gt 0 ] && [ "$failures" -eq 0 ]
