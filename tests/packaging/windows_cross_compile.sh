#!/usr/bin/env bash
# Compiles the Windows-only sources with mingw-w64 so that they keep compiling on Linux CI:
#   every src/platform/windows/*.cpp and src/app/app_folder_choice.cpp that needs no Qt (-fsyntax-only, C++20, -Werror), and the
#   standard C++ files that the Windows program uses unchanged (the buffered output file, the
#   application folder choice),
#   every .rc resource script under src (windres), which also checks that the icon it names exists.
# Files that need Qt are listed and left out: they need a Windows Qt, which this machine lacks.
# Exit 77 (skipped; a failure in CI) when mingw-w64 is not installed.
set -u
source_root=${1:?usage: windows_cross_compile.sh SOURCE_ROOT}
cxx=${KUVRA_MINGW_CXX:-x86_64-w64-mingw32-g++}
windres=${KUVRA_MINGW_WINDRES:-x86_64-w64-mingw32-windres}

source "$(dirname "$0")/../support/skip.sh"
if ! command -v "$cxx" >/dev/null; then
    kuvra_skip "$cxx not found (Debian package g++-mingw-w64-x86-64)"
fi

failures=0
compiled=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/done"

shopt -s nullglob globstar
for file in "$source_root"/src/platform/windows/*.cpp "$source_root"/src/platform/buffered_output_file.cpp \
    "$source_root"/src/app/app_folder_choice.cpp; do
    name=${file#"$source_root"/}
    if grep -Eq '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' "$file"; then
        echo "qt    $name (needs a Windows Qt, not compiled here)"
        continue
    fi
    if "$cxx" -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Werror \
        -I"$source_root/src" "$file" 2>"$work/errors"; then
        echo "ok    $name" | tee -a "$work/done"
        compiled=$((compiled + 1))
    elif grep -Eq "fatal error: Q[A-Za-z]*(/[A-Za-z]+)?: No such file" "$work/errors"; then
        # A project header it includes pulls in Qt.
        echo "qt    $name (includes Qt through a project header, not compiled here)"
    else
        echo "FAIL  $name"
        cat "$work/errors"
        failures=$((failures + 1))
    fi
done

for file in "$source_root"/src/**/*.rc; do
    name=${file#"$source_root"/}
    if ! command -v "$windres" >/dev/null; then
        echo "FAIL  $name: $windres not found"
        failures=$((failures + 1))
        continue
    fi
    if (cd "$(dirname "$file")" && "$windres" -O coff -i "$(basename "$file")" -o "$work/resource.o") 2>"$work/errors"; then
        echo "ok    $name" | tee -a "$work/done"
        compiled=$((compiled + 1))
    else
        echo "FAIL  $name"
        cat "$work/errors"
        failures=$((failures + 1))
    fi
done

# The files the Windows program cannot do without must be among those compiled: a glob that
# matches nothing, a moved folder or a file taken for a Qt one would otherwise pass unchecked.
required=(src/platform/windows/clock.cpp src/platform/windows/display_platform.cpp
    src/platform/windows/file_system.cpp src/platform/windows/file_primitives.cpp
    src/platform/windows/folder_access.cpp
    src/platform/windows/process_environment.cpp src/platform/windows/screen_saver.cpp
    src/platform/windows/served_file.cpp src/platform/windows/superuser.cpp
    src/platform/windows/file_lock_probe.cpp src/platform/windows/web_browser_control.cpp
    src/platform/windows/software_rendering.cpp src/platform/buffered_output_file.cpp
    src/app/app_folder_choice.cpp src/window/kuvra.rc)
for name in "${required[@]}"; do
    if ! grep -qx "ok    $name" "$work/done"; then
        echo "FAIL  $name: required, but not compiled"
        failures=$((failures + 1))
    fi
done

echo "$compiled compiled, $failures failed"
[ "$failures" -eq 0 ] && [ "$compiled" -ge "${#required[@]}" ]
