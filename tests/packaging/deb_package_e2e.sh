#!/usr/bin/env bash
# The Debian package end to end: builds kuvra_1.00_amd64.deb from a build folder with cpack,
# installs it with dpkg, checks the installed files, starts the installed program under its own
# X server (Xvfb, openbox, trayer) with a fixed clock and a temporary HOME, checks that it
# recorded into the per-user data folder and drew its chart, takes a screenshot into the build
# folder, and purges the package again.
#
# Usage: deb_package_e2e.sh BUILD_FOLDER
# Exit 77 (skipped; a failure in CI) when neither root nor sudo without a password, or without dpkg. A kuvra package left
# installed (by an earlier run that could not purge it) is purged first. Concurrent runs wait
# for each other.
set -uo pipefail
build=${1:?usage: deb_package_e2e.sh BUILD_FOLDER}
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/skip.sh"
source "$here/../../scripts/virtual_desktop.sh"

fail() { echo "FAIL: $*"; exit 1; }
step() { echo "--- $*"; }

# Installing and purging need root: as root directly, otherwise through sudo without a password.
as_root=()
if [ "$(id -u)" -ne 0 ]; then
    sudo -n true 2>/dev/null || kuvra_skip "dpkg -i needs root (or sudo without a password)"
    as_root=(sudo -n)
fi
command -v dpkg >/dev/null || kuvra_skip "no dpkg on this system"
# One run at a time on a machine: several build folders may run this test at once.
exec 9>/tmp/kuvra-deb-package-test.lock
flock -w 900 9 || fail "another run of this test held the machine for 15 minutes"
if dpkg-query -W -f='${Status}' kuvra 2>/dev/null | grep -q "ok installed"; then
    echo "note: purging the kuvra package left installed here: $(dpkg-query -W -f='${Version}' kuvra)"
    "${as_root[@]}" dpkg --purge kuvra || fail "the kuvra package left installed here cannot be purged"
fi
for tool in cpack dpkg-shlibdeps Xvfb openbox trayer import convert xdotool xwininfo dbus-daemon setsid; do
    command -v "$tool" >/dev/null || fail "$tool is missing (see scripts/packages.txt)"
done
[ -x "$build/bin/kuvra" ] || fail "the program $build/bin/kuvra has not been built"
faketime_lib=$(dpkg -L libfaketime 2>/dev/null | grep -m1 '/libfaketime\.so\.1$')
[ -n "$faketime_lib" ] && [ -r "$faketime_lib" ] || fail "no libfaketime.so.1 (package libfaketime)"

work=$(mktemp -d /tmp/kuvra-deb-e2e.XXXXXX)
chmod 0755 "$work"
installed=0
cleanup() {
    vd_stop
    if [ "$installed" -eq 1 ]; then
        "${as_root[@]}" dpkg --purge kuvra >/dev/null 2>&1 || echo "warning: dpkg --purge kuvra failed"
        # A program that wrongly kept its files in the program folder leaves them behind.
        if [ -n "${program_folder:-}" ] && [ -d "$program_folder" ]; then
            rm -f "$program_folder"/Kuvra.{log,html,swp,lock}
            rmdir "$program_folder" 2>/dev/null || true
        fi
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# ---------------------------------------------------------------------------------------------
step "building the package"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.out" 2>&1 \
    || { cat "$work/cpack.out"; fail "cpack failed"; }
deb="$work/package/kuvra_1.00_amd64.deb"
[ -f "$deb" ] || { ls -l "$work/package"; fail "no kuvra_1.00_amd64.deb"; }
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# The shared-library scan names the Qt and C++ runtime packages; the helper process is added.
depend_names=$(sed 's/, */\n/g' <<<"$depends" | awk '{print $1}')
for package in libqt6widgets6 libqt6webenginewidgets6 libstdc++6 libc6 libqt6webenginecore6-bin; do
    grep -qxF "$package" <<<"$depend_names" || fail "Depends lacks $package"
done
[ "$(dpkg-deb -f "$deb" Package)" = kuvra ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = 1.00 ] || fail "package version"
[ "$(dpkg-deb -f "$deb" Architecture)" = amd64 ] || fail "package architecture"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"

step "installing it"
"${as_root[@]}" dpkg -i "$deb" >"$work/dpkg.out" 2>&1 || { cat "$work/dpkg.out"; installed=1; fail "dpkg -i failed"; }
installed=1

step "checking the installed files"
marker=$(dpkg -L kuvra | grep '/kuvra-installed$') || fail "no installed marker in the package"
program_folder=$(dirname "$marker")
echo "program folder: $program_folder"
for file in "$program_folder/kuvra" "$program_folder/kuvra-pane" "$program_folder/0.gif" "$program_folder/1.gif" \
            /usr/bin/kuvra /usr/share/applications/kuvra.desktop \
            /usr/share/icons/hicolor/scalable/apps/kuvra.svg \
            /usr/share/man/man1/kuvra.1.gz /usr/share/man/ja/man1/kuvra.1.gz \
            /usr/bin/kuvra-report /usr/share/man/man1/kuvra-report.1.gz \
            /usr/share/man/ja/man1/kuvra-report.1.gz \
            /usr/share/kuvra/kuvra-autostart.desktop /usr/share/doc/kuvra/README.ja.md; do
    [ -f "$file" ] || fail "missing $file"
done
for size in 16 22 24 32 48 64 128 256; do
    icon=/usr/share/icons/hicolor/${size}x${size}/apps/kuvra.png
    [ -f "$icon" ] || fail "missing $icon"
    [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "$icon is not ${size}x${size}"
done
[ -x "$program_folder/kuvra" ] && [ -x /usr/bin/kuvra ] || fail "program or launcher not executable"
cmp -s "$program_folder/0.gif" "$build/bin/0.gif" || fail "installed 0.gif differs from the build's"
if [ -e /etc/xdg/autostart/kuvra.desktop ] && ! dpkg -L kuvra | grep -q '^/etc/xdg/autostart/'; then
    echo "note: /etc/xdg/autostart/kuvra.desktop exists but is not from this package"
fi
grep -qx 'Exec=kuvra' /usr/share/applications/kuvra.desktop || fail "desktop entry does not start kuvra"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate /usr/share/applications/kuvra.desktop || fail "desktop entry is invalid"
    desktop-file-validate /usr/share/kuvra/kuvra-autostart.desktop || fail "autostart entry is invalid"
fi
zcat /usr/share/man/man1/kuvra.1.gz | grep -q '^\.SH FILES' || fail "English man page unreadable"
zcat /usr/share/man/man1/kuvra-report.1.gz | grep -q '^\.SH EXIT STATUS' || fail "kuvra-report's man page unreadable"

# ---------------------------------------------------------------------------------------------
step "starting the installed program"
home="$work/home"
mkdir -p "$home" "$work/runtime"
chmod 0700 "$work/runtime"
VD_WORK=$work/desktop
vd_start || fail "the virtual desktop did not start"
display=$DISPLAY

# A few days of earlier records in the per-user folder, so that the chart has something to draw
# and the test sees the installed program read its log there: in use from 09:00 to 17:55 with
# the screen saver running over lunch (12:00 to 12:55); today up to 14:30.
data="$home/.local/share/kuvra"
log="$data/Kuvra.log"
mkdir -p "$data"
for day in 14 15 16 17 18; do
    for hour in 09 10 11 12 13 14 15 16 17; do
        for minute in 00 05 10 15 20 25 30 35 40 45 50 55; do
            [ "$day$hour$minute" \> "181430" ] && break 3
            state=0
            [ "$hour" = 12 ] && state=1
            printf '202612%s%s%s%s\r\n' "$day" "$hour" "$minute" "$state"
        done
    done
done >"$log"
seeded=$(wc -l <"$log")

# 14:34:56: the first sample falls due four seconds after the start, at 14:35:00.
# A clean environment as a desktop session gives one: the display, the desktop's own session
# bus, a HOME; the program runs in a process group of its own that the clean-up ends whole.
mapfile -t desktop_env < <(vd_env)
vd_spawn "$work/program.out" env -i PATH=/usr/bin:/bin "${desktop_env[@]}" HOME="$home" \
    XDG_RUNTIME_DIR="$work/runtime" LANG=C.UTF-8 QT_QPA_PLATFORM=xcb \
    LD_PRELOAD="$faketime_lib" FAKETIME="@2026-12-18 14:34:56" FAKETIME_DONT_FAKE_MONOTONIC=1 FAKETIME_FORCE_MONOTONIC_FIX=0 \
    /usr/bin/kuvra
program=$VD_PID

recorded=0
for _ in $(seq 120); do
    kill -0 "$program" 2>/dev/null || { cat "$work/program.out"; fail "the program ended early"; }
    if [ -f "$log" ] && grep -Eq $'^202612181435[01]\r?$' "$log"; then
        recorded=1
        break
    fi
    sleep 0.5
done
if [ "$recorded" -ne 1 ]; then
    echo "files in the program folder: $(ls "$program_folder" | tr '\n' ' ')"
    echo "files in the data folder: $(ls "$data" 2>/dev/null | tr '\n' ' ')"
    tail -20 "$work/program.out"
    fail "no 14:35 record in $log"
fi
echo "log: $(grep -c . "$log") records, the last $(tail -n1 "$log" | tr -d '\r')"
[ -f "$data/Kuvra.html" ] || fail "no chart page $data/Kuvra.html"
grep -q '<a name=latest>' "$data/Kuvra.html" || fail "the chart page is incomplete"
grep -q '2026/12/18' "$data/Kuvra.html" || fail "the chart page has no row for the faked day"
# The chart drew the seeded records: 9 hours a day, less the lunch hour, in use; today 09:00 to 14:30.
in_use=$(grep -c '<td><img src=0.gif width=2 height=12 alt=' "$data/Kuvra.html")
saver=$(grep -c '<td><img src=1.gif width=2 height=12 alt=' "$data/Kuvra.html")
[ "$in_use" -eq $((4 * 96 + 55)) ] && [ "$saver" -eq $((5 * 12)) ] \
    || fail "the chart shows $in_use in-use and $saver screen-saver slots, not 439 and 60"
grep -q $'^2026121809000\r$' "$log" || fail "the refresh lost the seeded records"
# The installed report reads the same folder beside the running program: 91 days, as JSON too.
/usr/bin/kuvra-report "$data" >"$work/report.txt" || fail "kuvra-report failed on $data"
[ "$(grep -c '^[0-9]\{4\}/[0-9][0-9]/[0-9][0-9] ' "$work/report.txt")" -eq 91 ] ||
    fail "kuvra-report printed no 91 days: $(head -n3 "$work/report.txt")"
/usr/bin/kuvra-report --format json "$data" |
    python3 -c 'import json, sys; assert len(json.load(sys.stdin)["days"]) == 91' ||
    fail "kuvra-report's JSON is not 91 days"
# Without a folder it reads the per-user data folder that the installed program uses, says so,
# and ends the day's last use with its slot (17:55 to 18:00).
env -i PATH=/usr/bin:/bin HOME="$home" LD_PRELOAD="$faketime_lib" FAKETIME="@2026-12-18 14:40:00" \
    /usr/bin/kuvra-report --format=csv --days=91 \
    >"$work/default.csv" 2>"$work/default.err" ||
    fail "kuvra-report without a folder failed: $(cat "$work/default.err")"
[ "$(cat "$work/default.err")" = "kuvra: reading $data, the per-user data folder of the installed Kuvra" ] ||
    fail "kuvra-report without a folder said: $(cat "$work/default.err")"
grep -qx 'day,2026-12-17,Thu,1,480,60,900,0,09:00,18:00' "$work/default.csv" ||
    fail "kuvra-report without a folder did not read $log: $(grep '^day,2026-12-1[78]' "$work/default.csv")"
[ "$(/usr/bin/kuvra-report --version)" = "kuvra-report 1.00" ] || fail "kuvra-report --version"
[ "$(grep -c . "$log")" -eq $((seeded + 1)) ] || fail "the log does not hold the $seeded seeded records and one new one"
cmp -s "$data/0.gif" "$program_folder/0.gif" && cmp -s "$data/1.gif" "$program_folder/1.gif" \
    || fail "the pictures were not copied into the data folder"
for name in Kuvra.log Kuvra.html Kuvra.swp; do
    [ ! -e "$program_folder/$name" ] || fail "the installed program wrote $name into $program_folder"
done

step "screenshot"
window=""
for _ in $(seq 40); do
    window=$(DISPLAY=$display xdotool search --name '^Kuvra 1\.0$' 2>/dev/null | head -n1)
    [ -n "$window" ] && break
    sleep 0.5
done
[ -n "$window" ] || fail "no window titled 'Kuvra 1.0'"
# The chart pane has painted the page when 0.gif's colour (#1F5FC8) shows on the screen (only
# the chart uses it). The whole screen, not the window alone: the pane is another process's
# window inside it, which a capture of the outer window may miss while that process is busy.
drawn=0
for _ in $(seq 120); do
    # The histogram is read whole: "grep -q" leaving early would fail the pipe (pipefail).
    colours=$(DISPLAY=$display import -window root png:- 2>/dev/null |
        convert png:- -format %c histogram:info:- 2>/dev/null) || colours=""
    if grep -qi '#1F5FC8' <<<"$colours"; then
        drawn=1
        break
    fi
    sleep 0.5
done
if [ "$drawn" -ne 1 ]; then
    mkdir -p "$build/screenshots"
    DISPLAY=$display import -window root "$build/screenshots/kuvra-deb-not-drawn.png" || true
    DISPLAY=$display xwininfo -root -tree | grep -E '"kuvra' || true
    ps -ef | grep -E '[k]uvra' | cut -c1-120 || true
    tail -20 "$work/program.out"
    fail "the chart pane did not draw the chart"
fi
sleep 1
mkdir -p "$build/screenshots"
DISPLAY=$display import -window root "$build/screenshots/kuvra-deb-installed.png" \
    || fail "screenshot failed"
echo "screenshot: $build/screenshots/kuvra-deb-installed.png"

step "purging the package"
vd_end "$program"
"${as_root[@]}" dpkg --purge kuvra >"$work/purge.out" 2>&1 || { cat "$work/purge.out"; fail "dpkg --purge failed"; }
installed=0
[ ! -e /usr/bin/kuvra ] && [ ! -e "$program_folder" ] || fail "files left after purging"
echo "PASS"
