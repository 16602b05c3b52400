#!/usr/bin/env bash
# The Windows desktop program built on Linux with mingw-w64 against the project's own Qt for
# Windows (scripts/qt_windows.sh), and read back under wine:
#   windows_desktop.sh qt SOURCE_ROOT                the Qt for Windows, built once, then cached
#   windows_desktop.sh build SOURCE_ROOT TREE        configures TREE from the windows-desktop-mingw
#       preset, builds Kuvra.exe and packs the ZIP a Windows user downloads (TREE/Kuvra-1.00-win64.zip)
#   windows_desktop.sh licences TREE SOURCE_ROOT
#       lists the third-party notices of the ZIP: each program file and DLL it holds has its
#       entry in THIRD-PARTY-NOTICES.txt, each licence text named there is in LICENSES, the
#       Qt source named is the one the Qt for Windows was built from, and the changes made to
#       it (SOURCE_ROOT/packaging/windows/qt-patches) are in qt-changes as they are
#   windows_desktop.sh unit TREE WINDOWS_TREE
#       runs TREE's own tests (tests/kuvra_windows_desktop_tests.exe: the Windows services that
#       need Qt) under wine, beside the ZIP's DLLs, in WINDOWS_TREE's wine prefix: as many cases
#       must run as it lists, none failed or skipped
#   windows_desktop.sh resource TREE WINDOWS_TREE SOURCE_ROOT
#       reads the version resource, the icon and the manifest of TREE/bin/Kuvra.exe through the
#       Windows API (WINDOWS_TREE's kuvra_windows_probe.exe under wine): the names, versions and
#       language the program file must carry, the program's own icon, and the manifest's
#       execution level (asInvoker), DPI awareness (per-monitor v2) and Windows 10/11 support
# Exit 77 (skipped; a failure in CI) when mingw-w64 or wine is missing.
set -euo pipefail
source "$(dirname "$0")/../support/skip.sh"

mode=${1:?usage: windows_desktop.sh qt|build|resource ...}
shift

# wine, and the wine prefix of the Qt-free Windows tree (windows_tree), made on first use.
windows_tree_prefix() {
    wine=$(command -v wine64 || true)
    [ -n "$wine" ] || wine=/usr/lib/wine/wine64
    wineserver=$(command -v wineserver || true)
    [ -n "$wineserver" ] || wineserver=/usr/lib/wine/wineserver
    [ -x "$wine" ] || kuvra_skip "wine64 not found (Debian package wine64)"
    export WINEPREFIX="$windows_tree/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        rm -rf "$WINEPREFIX"
        "$wine" wineboot -i >/dev/null 2>&1
        "$wineserver" -w
    fi
}

need_mingw() {
    command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
        kuvra_skip "x86_64-w64-mingw32-g++-posix not found (Debian package g++-mingw-w64-x86-64-posix)"
}

case "$mode" in
qt)
    source_root=${1:?source root}
    need_mingw
    start=$SECONDS
    "$source_root/scripts/qt_windows.sh"
    echo "the Qt step took $((SECONDS - start)) s"
    ;;

build)
    source_root=${1:?source root}
    tree=$(realpath -m "${2:?Windows desktop build folder}")
    need_mingw
    prefix=$("$source_root/scripts/qt_windows.sh" --print-prefix)
    [ -n "$prefix" ] || { echo "FAIL  the Qt for Windows is not built (scripts/qt_windows.sh)"; exit 1; }
    export KUVRA_QT_WINDOWS_PREFIX=$prefix
    # A tree configured against another Qt (its toolchain file is Qt's) is configured anew.
    if [ -f "$tree/CMakeCache.txt" ] && [ "$(cat "$tree/.qt-prefix" 2>/dev/null)" != "$prefix" ]; then
        rm -rf "$tree"
    fi
    mkdir -p "$tree"
    echo "$prefix" >"$tree/.qt-prefix"
    (cd "$source_root" && cmake --preset windows-desktop-mingw -B "$tree") >"$tree.configure.log" 2>&1 ||
        { cat "$tree.configure.log"; exit 1; }
    cmake --build "$tree" -j "$(nproc)"
    rm -f "$tree"/Kuvra-*.zip "$tree"/Kuvra-*-setup.exe
    (cd "$tree" && cpack -G ZIP --config CPackConfig.cmake) >"$tree.cpack.log" 2>&1 ||
        { cat "$tree.cpack.log"; exit 1; }
    zip=$tree/Kuvra-1.00-win64.zip
    [ -f "$zip" ] || { echo "FAIL  cpack made no $zip"; exit 1; }
    command -v makensis >/dev/null || kuvra_skip "makensis not found (Debian package nsis)"
    cmake --build "$tree" --target kuvra_installer >"$tree.installer.log" 2>&1 ||
        { cat "$tree.installer.log"; exit 1; }
    setup=$tree/Kuvra-1.00-win64-setup.exe
    [ -f "$setup" ] || { echo "FAIL  no $setup"; exit 1; }
    # What a clean Windows needs to start the program, and nothing of the build machine's. The
    # files lie at the ZIP's top: "Extract All" makes the folder Kuvra-1.00-win64 for them.
    listing=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$zip")
    failures=0
    for file in Kuvra.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll \
        libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll 0.gif 1.gif LICENSE \
        README.txt README.ja.txt THIRD-PARTY-NOTICES.txt translations/qtbase_ja.qm \
        LICENSES/LGPL-3.txt LICENSES/GPL-3.txt LICENSES/qt6-base-copyright.txt; do
        if ! grep -qx "$file" <<<"$listing"; then
            echo "FAIL  the ZIP has no $file at its top"
            failures=$((failures + 1))
        fi
    done
    # The Linux READMEs (apt, ~/.config/autostart, cmake) are not a Windows user's.
    for file in README.md README.ja.md; do
        ! grep -qx "$file" <<<"$listing" || { echo "FAIL  the ZIP holds the Linux $file"; failures=$((failures + 1)); }
    done
    echo "$zip: $(grep -c . <<<"$listing") files, $(($(stat -c %s "$zip") / 1024)) KiB"
    echo "$setup: $(($(stat -c %s "$setup") / 1024)) KiB"
    [ "$failures" -eq 0 ]
    ;;

licences)
    tree=$(realpath -m "${1:?Windows desktop build folder}")
    source_root=$(realpath -m "${2:?source root}")
    zip=$tree/Kuvra-1.00-win64.zip
    [ -f "$zip" ] || { echo "FAIL  $zip was not built"; exit 1; }
    folder=$(mktemp -d "${TMPDIR:-/tmp}/kuvra-licences.XXXXXX")
    trap 'rm -rf "$folder"' EXIT
    cmake -E chdir "$folder" cmake -E tar xf "$zip"
    notices=$folder/THIRD-PARTY-NOTICES.txt
    [ -f "$notices" ] || { echo "FAIL  the ZIP has no THIRD-PARTY-NOTICES.txt"; exit 1; }
    failures=0
    fail() { echo "FAIL  $*"; failures=$((failures + 1)); }
    # Each file of code in the folder has its entry ("File: NAME", a Windows path).
    entries=$(sed -n 's/^File: \([^ ]*\).*/\1/p' "$notices" | tr -d '\r')
    while IFS= read -r file; do
        windows=${file//\//\\}
        if grep -qxF "$windows" <<<"$entries"; then
            echo "notice  $windows"
        elif [[ $file == translations/qtbase_*.qm ]] && grep -qxF 'translations\qtbase_*.qm' <<<"$entries"; then
            :
        else
            fail "$windows has no entry in THIRD-PARTY-NOTICES.txt"
        fi
    done < <(cd "$folder" && find . -type f \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.qm' \) | sed 's|^\./||' | sort)
    grep -qxF 'translations\qtbase_*.qm' <<<"$entries" && echo "notice  translations\qtbase_*.qm"
    # Each licence text named is in the folder, and each text in LICENSES is named.
    named=$(grep -o 'LICENSES\\[A-Za-z0-9._-]*' "$notices" | sed 's|\\|/|' | sort -u)
    while IFS= read -r text; do
        [ -s "$folder/$text" ] || fail "THIRD-PARTY-NOTICES.txt names $text, which the ZIP lacks"
    done <<<"$named"
    for text in "$folder"/LICENSES/*; do
        grep -qxF "LICENSES/${text##*/}" <<<"$named" || fail "LICENSES/${text##*/} is named by no notice"
    done
    echo "licence texts: $(tr '\n' ' ' <<<"$named")"
    grep -q '^ *GNU LESSER GENERAL PUBLIC LICENSE' "$folder/LICENSES/LGPL-3.txt" &&
        grep -q 'Version 3, 29 June 2007' "$folder/LICENSES/LGPL-3.txt" || fail "LICENSES/LGPL-3.txt is not the LGPL-3"
    grep -q 'GCC RUNTIME LIBRARY EXCEPTION' "$folder/LICENSES/gcc-runtime-copyright.txt" ||
        fail "LICENSES/gcc-runtime-copyright.txt has no GCC Runtime Library Exception"
    # The bundled code each notice points to is in Debian's record of that Qt source.
    while IFS= read -r part; do
        grep -q "^Files:.*src/3rdparty/$part\|^ *src/3rdparty/$part" "$folder/LICENSES/qt6-base-copyright.txt" ||
            fail "LICENSES/qt6-base-copyright.txt has no src/3rdparty/$part"
    done < <(grep -o '(src/3rdparty/[a-z0-9-]*' "$notices" | sed 's|(src/3rdparty/||' | sort -u)
    # The Qt source named is the one the Qt for Windows was built from (its cache folder's name).
    prefix=$(cat "$tree/.qt-prefix" 2>/dev/null || true)
    version=$(basename "$prefix" | sed -E 's/-[0-9a-f]+$//')
    [ -n "$version" ] && grep -qF "qt6-base  version  $version" "$notices" ||
        fail "THIRD-PARTY-NOTICES.txt does not name qt6-base $version, the source of $prefix"
    grep -qF "apt-get source qt6-base=$version" "$notices" || fail "no apt-get source line for $version"
    grep -qF "scripts/qt_windows.sh" "$notices" || fail "THIRD-PARTY-NOTICES.txt does not name the script that built Qt"
    # The changes made to that source are shipped as they were applied.
    grep -qF "qt-changes" "$notices" || fail "THIRD-PARTY-NOTICES.txt does not name the folder qt-changes"
    for change in "$source_root"/packaging/windows/qt-patches/*.patch; do
        cmp -s "$change" "$folder/qt-changes/${change##*/}" ||
            fail "the ZIP's qt-changes lacks ${change##*/}, or holds another text of it"
    done
    for change in "$folder"/qt-changes/*; do
        [ -f "$source_root/packaging/windows/qt-patches/${change##*/}" ] ||
            fail "the ZIP's qt-changes holds ${change##*/}, which the Qt was not built with"
    done
    echo "Qt changes: $(cd "$folder/qt-changes" && ls | tr '\n' ' ')"
    echo "Qt source: Debian qt6-base $version"
    [ "$failures" -eq 0 ]
    ;;

resource)
    tree=$(realpath -m "${1:?Windows desktop build folder}")
    windows_tree=$(realpath -m "${2:?Windows build folder}")
    source_root=$(realpath -m "${3:?source root}")
    trap '"$wineserver" -k 2>/dev/null; "$wineserver" -w 2>/dev/null || true' EXIT
    windows_tree_prefix
    exe=$tree/bin/Kuvra.exe
    [ -f "$exe" ] || { echo "FAIL  $exe was not built"; exit 1; }
    out=$(timeout 120 "$wine" "$windows_tree/tests/kuvra_windows_probe.exe" version \
        "Z:${exe//\//\\}" "Z:${source_root//\//\\}\\assets\\kuvra.ico" | tr -d '\r')
    echo "$out"
    failures=0
    # What the program file must carry: the product and internal name, version 1.00, Japanese.
    for line in "language: 0411" "ProductName: Kuvra" "InternalName: Kuvra" "FileVersion: 1.00" \
        "ProductVersion: 1.00" "OriginalFilename: Kuvra.exe" "fixed file version: 1.0.0.0" \
        "icon groups: 1" \
        "manifest execution level: asInvoker" "manifest dpiAwareness: PerMonitorV2, PerMonitor" \
        "manifest dpiAware: true/pm" "manifest supportedOS: {8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"; do
        grep -qx "$line" <<<"$out" || { echo "FAIL  expected \"$line\""; failures=$((failures + 1)); }
    done
    # Its icon is the window's icon, image for image.
    if ! grep -Eq '^icon images: ([1-9][0-9]*) of \1 the same as the icon file$' <<<"$out"; then
        echo "FAIL  the program file's icon is not assets/kuvra.ico"
        failures=$((failures + 1))
    fi
    [ "$failures" -eq 0 ]
    ;;

unit)
    tree=$(realpath -m "${1:?Windows desktop build folder}")
    windows_tree=$(realpath -m "${2:?Windows build folder}")
    exe=$tree/tests/kuvra_windows_desktop_tests.exe
    zip=$tree/Kuvra-1.00-win64.zip
    [ -f "$exe" ] || { echo "FAIL  $exe was not built"; exit 1; }
    [ -f "$zip" ] || { echo "FAIL  $zip was not built"; exit 1; }
    folder=$(mktemp -d "${TMPDIR:-/tmp}/kuvra-windows-unit.XXXXXX")
    trap '"$wineserver" -k 2>/dev/null; "$wineserver" -w 2>/dev/null || true; rm -rf "$folder"' EXIT
    windows_tree_prefix
    # Beside the DLLs the program itself is shipped with.
    cmake -E chdir "$folder" cmake -E tar xf "$zip"
    cp "$exe" "$folder/"
    run=$folder/${exe##*/}
    listed=$(timeout 120 "$wine" "$run" --gtest_list_tests | tr -d '\r' | grep -c '^  ' || true)
    status=0
    timeout 300 "$wine" "$run" --gtest_output="xml:Z:${folder//\//\\}\\results.xml" >"$folder/out.txt" 2>&1 ||
        status=$?
    tr -d '\r' <"$folder/out.txt"
    ran=0 failed=0 skipped=0
    if [ -f "$folder/results.xml" ]; then
        ran=$(grep -c '<testcase .*result="completed"' "$folder/results.xml" || true)
        skipped=$(grep -c '<testcase .*result="skipped"' "$folder/results.xml" || true)
        failed=$(grep -c '<failure ' "$folder/results.xml" || true)
    fi
    echo "kuvra_windows_desktop_tests: exit $status, $ran of $listed cases ran, $failed failed, $skipped skipped"
    [ "$status" -eq 0 ] && [ "$ran" -gt 0 ] && [ "$ran" -eq "$listed" ] && [ "$failed" -eq 0 ] &&
        [ "$skipped" -eq 0 ]
    ;;

*)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac
