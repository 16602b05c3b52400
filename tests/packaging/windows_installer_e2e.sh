#!/usr/bin/env bash
# The Windows installer (Kuvra-1.00-win64-setup.exe) under wine, as a user of a fresh Windows
# would meet it, on the project's virtual desktop in a wine prefix of its own:
#   a silent install (/S) without administrator rights into %LOCALAPPDATA%\Programs\Kuvra: the
#   program's files, the Start-menu shortcut, the uninstall entry and the start at sign-in (the
#   value "Kuvra" of HKCU\...\CurrentVersion\Run), read back with `wine reg query`;
#   installed again with /NOSIGNIN the start at sign-in goes, and comes back with a plain install;
#   the program started from the shortcut records its slot beside itself; its exit question has
#   Qt's Japanese buttons under a Japanese locale (the box differs from the same box with Qt's
#   translations taken away; under an English locale the two are the same);
#   the session ended (wineserver -k) and started again (wineboot, which runs the Run entries)
#   starts the program, which records on;
#   an uninstall while the program runs refuses and removes nothing; after it ends, a silent
#   uninstall removes the program, its shortcut, its uninstall entry and the start at sign-in,
#   and leaves the records (Kuvra.log, Kuvra.html, Kuvra.swp) where they were.
# The clock of the wine processes is moved with libfaketime and told (WM_TIMECHANGE), as in
# windows_desktop_e2e.sh.
# Usage: windows_installer_e2e.sh DESKTOP_TREE WINDOWS_TREE SCREENSHOT_FOLDER
source "$(dirname "$0")/../e2e/lib.sh"
desktop_tree=$(realpath -m "${1:?Windows desktop build folder}")
windows_tree=$(realpath -m "${2:?Windows build folder}")
E2E_SHOTS=${3:?screenshot folder}
E2E_NAME=windows_installer
setup=$desktop_tree/Kuvra-1.00-win64-setup.exe
probe=$windows_tree/tests/kuvra_windows_probe.exe
E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/kuvra-e2e-wininst.XXXXXX")
source "$(dirname "$0")/windows_e2e_lib.sh"
windows_begin
for file in "$setup" "$probe"; do
    [ -f "$file" ] || e2e_fail "$file was not built"
done
mkdir -p "$E2E_SHOTS"
command -v localedef >/dev/null || e2e_skip "localedef not found (Debian package locales)"
# A Japanese locale for the test alone (LOCPATH); the system's locales are left as they are.
mkdir -p "$E2E_WORK/locales"
localedef -i ja_JP -f UTF-8 "$E2E_WORK/locales/ja_JP.UTF-8" 2>/dev/null ||
    [ -d "$E2E_WORK/locales/ja_JP.UTF-8" ] || e2e_fail "cannot make the ja_JP.UTF-8 locale"
export LOCPATH=$E2E_WORK/locales LANG=ja_JP.UTF-8 LC_ALL= LANGUAGE=
windows_make_prefix
day=2026-03-02
e2e_set_clock "$day 09:00:30"

reg_value() { faked timeout 60 "$wine" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v name="$2" '$1 == name {sub(/^[ ]*[^ ]+[ ]+REG_[A-Z_]+[ ]+/, ""); print}'; }
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kuvra'

# --- The silent install ------------------------------------------------------------------------
start=$SECONDS
status=0
faked timeout 120 "$wine" "$setup" /S >"$E2E_WORK/setup.out" 2>&1 || status=$?
[ "$status" -eq 0 ] || e2e_fail "the silent install ended with status $status: $(cat "$E2E_WORK/setup.out")"
e2e_log "silent install in $((SECONDS - start)) s"
local_appdata=$(faked timeout 60 "$wine" cmd /c echo %LOCALAPPDATA% | tr -d '\r')
windows_folder="$local_appdata\\Programs\\Kuvra"
app=$(faked timeout 60 "$wine" winepath -u "$windows_folder" | tr -d '\r')
app=${app%/}
E2E_APP=$app
e2e_log "installed into $windows_folder ($app)"
for file in Kuvra.exe Qt6Core.dll platforms/qwindows.dll translations/qtbase_ja.qm README.txt \
    README.ja.txt THIRD-PARTY-NOTICES.txt LICENSES/LGPL-3.txt Uninstall.exe; do
    [ -f "$app/$file" ] || e2e_fail "the install has no $file"
done
# The installed folder is the ZIP's, file for file (licences, notices, READMEs, translations),
# and the uninstaller.
zip=$desktop_tree/Kuvra-1.00-win64.zip
zip_files=$(python3 -c 'import sys, zipfile; print("\n".join(n for n in zipfile.ZipFile(sys.argv[1]).namelist() if not n.endswith("/")))' "$zip" | sort)
installed_files=$(cd "$app" && find . -type f | sed 's|^\./||' | grep -vx Uninstall.exe | sort)
[ "$zip_files" = "$installed_files" ] || e2e_fail "the installed files are not the ZIP's:" \
    "$(diff <(echo "$zip_files") <(echo "$installed_files") | tr '\n' ' ')"
e2e_log "installed: the ZIP's $(grep -c . <<<"$zip_files") files and Uninstall.exe"
# The folder is the user's own: the program keeps its records there, beside itself.
[ -w "$app" ] || e2e_fail "$app is not writable"
run_entry=$(reg_value "$run_key" Kuvra)
[ "$run_entry" = "\"$windows_folder\\Kuvra.exe\"" ] || e2e_fail "the start at sign-in is '$run_entry'"
e2e_log "start at sign-in: $run_key\\Kuvra = $run_entry"
uninstall=$(reg_value "$uninstall_key" UninstallString)
[ "$uninstall" = "\"$windows_folder\\Uninstall.exe\"" ] || e2e_fail "the uninstall entry says '$uninstall'"
[ "$(reg_value "$uninstall_key" DisplayName)" = Kuvra ] || e2e_fail "the uninstall entry has no name Kuvra"
e2e_log "uninstall entry: $uninstall"
shortcut=$(find "$WINEPREFIX/drive_c/users" -path '*/Start Menu/Programs/Kuvra.lnk' | head -n1)
[ -n "$shortcut" ] || e2e_fail "no Kuvra.lnk in the user's Start menu"
shortcut_windows=${shortcut#"$WINEPREFIX/drive_c/"}
shortcut_windows="C:\\${shortcut_windows//\//\\}"
e2e_log "shortcut: $shortcut_windows"

# Installed again without the start at sign-in (/NOSIGNIN, the section unticked), the entry
# goes and the program stays; once more as before, it is back.
faked timeout 120 "$wine" "$setup" /S /NOSIGNIN >>"$E2E_WORK/setup.out" 2>&1 || e2e_fail "the install /NOSIGNIN failed"
[ -z "$(reg_value "$run_key" Kuvra)" ] || e2e_fail "installed again without the start at sign-in, the entry stays"
[ -f "$app/Kuvra.exe" ] && [ -f "$shortcut" ] || e2e_fail "installed again without the start at sign-in, the program went"
faked timeout 120 "$wine" "$setup" /S >>"$E2E_WORK/setup.out" 2>&1 || e2e_fail "the install once more failed"
[ "$(reg_value "$run_key" Kuvra)" = "$run_entry" ] || e2e_fail "installed once more, the start at sign-in is not back"
e2e_log "installed again with /NOSIGNIN: no start at sign-in; once more without it: back"

# The program's processes in this prefix (started by the shell, not by the test's shell).
kuvra_pids() { windows_pids -f 'Kuvra\.exe'; }
kuvra_runs() { [ -n "$(kuvra_pids)" ]; }
kuvra_gone() { [ -z "$(kuvra_pids)" ]; }
tell_time_change() {
    local reply
    reply=$(faked timeout 60 "$wine" "$probe" timechange | tr -d '\r') || true
    [ "$reply" = "sent: WM_TIMECHANGE" ] || e2e_fail "WM_TIMECHANGE was not sent: $reply"
}
E2E_CLOCK_TELL=tell_time_change
# Started as a user does, by the Start menu's shortcut (the shell resolves it).
start_from_shortcut() {
    local status=0
    (exec setsid env LD_PRELOAD="$E2E_FAKETIME_LIB" "$@" "$wine" start "$shortcut_windows") \
        >>"$E2E_WORK/start.out" 2>&1 || status=$?
    [ "$status" -eq 0 ] || e2e_fail "start of the shortcut ended with status $status: $(cat "$E2E_WORK/start.out")"
    e2e_wait 90 "the window started from the shortcut" e2e_viewable 'Kuvra 1\.0'
    e2e_wait 30 "the start-up refresh" test -f "$app/Kuvra.swp"
}
# The exit question of the running copy in NAME.png; then Yes (the default button) ends it.
question_shot() {
    wmctrl -c 'Kuvra 1.0'
    e2e_wait 15 "the exit question ($1)" e2e_viewable 'Kuvra'
    sleep 1
    import -window "$(e2e_visible_window 'Kuvra')" "$E2E_SHOTS/$1.png"
    e2e_key 'Kuvra' Return
    e2e_wait 30 "the program to end ($1)" kuvra_gone
}

# --- Started from the shortcut, it records beside itself -------------------------------------------
start_from_shortcut
e2e_expect_record "$day 09:05" 0
[ -f "$app/Kuvra.log" ] && [ -f "$app/Kuvra.html" ] || e2e_fail "the records are not beside the program"

# --- Qt's Japanese buttons ----------------------------------------------------------------------
# The box under Japanese with Qt's translations and without them (their folder moved away), and
# the same under English, where the translations change nothing.
question_shot windows-installed-question-ja
mv "$app/translations" "$E2E_WORK/translations"
start_from_shortcut
question_shot windows-installed-question-ja-untranslated
start_from_shortcut LANG=en_US.UTF-8
question_shot windows-installed-question-en-untranslated
mv "$E2E_WORK/translations" "$app/translations"
start_from_shortcut LANG=en_US.UTF-8
question_shot windows-installed-question-en
differ() { [ "$(compare -metric AE "$E2E_SHOTS/$1.png" "$E2E_SHOTS/$2.png" null: 2>&1 || true)" != 0 ]; }
differ windows-installed-question-ja windows-installed-question-ja-untranslated ||
    e2e_fail "under Japanese the exit question is the same without Qt's translations"
! differ windows-installed-question-en windows-installed-question-en-untranslated ||
    e2e_fail "under English the exit question changes with Qt's translations (the comparison is unsound)"
e2e_log "the exit question's buttons follow Qt's Japanese translation (screenshots windows-installed-question-*.png)"

# --- The start at sign-in -------------------------------------------------------------------------
start_from_shortcut
e2e_expect_record "$day 09:10" 0
# The session ends with every process in it; the next one runs the Run entries (wineboot
# without an option does: `wineboot -r` restarts the prefix without them).
"$wineserver" -k
"$wineserver" -w
kuvra_gone || e2e_fail "the program outlived its session"
e2e_set_clock "$day 09:12:00"
faked timeout 120 "$wine" wineboot >"$E2E_WORK/wineboot.out" 2>&1 ||
    e2e_fail "wineboot failed: $(cat "$E2E_WORK/wineboot.out")"
e2e_wait 90 "the program started at sign-in" e2e_viewable 'Kuvra 1\.0'
kuvra_runs || e2e_fail "the window is there, but no Kuvra.exe of this prefix"
e2e_log "started again at sign-in, from the Run entry"
e2e_expect_record "$day 09:15" 0

# --- Uninstall ----------------------------------------------------------------------------------
# While the program runs, the uninstall refuses (exit status 2, nothing removed). _?= runs the
# uninstaller in place and waits for it.
status=0
faked timeout 120 "$wine" "$app/Uninstall.exe" /S "_?=$windows_folder" >"$E2E_WORK/uninstall.out" 2>&1 ||
    status=$?
[ "$status" -eq 2 ] || e2e_fail "an uninstall while the program runs ended with status $status"
[ -f "$app/Kuvra.exe" ] && [ -n "$(reg_value "$run_key" Kuvra)" ] && [ -f "$shortcut" ] ||
    e2e_fail "an uninstall refused while the program runs removed part of it"
e2e_log "an uninstall while the program runs refuses (status 2) and removes nothing"
kuvra_runs || e2e_fail "the refused uninstall ended the program"
wmctrl -c 'Kuvra 1.0'
e2e_wait 15 "the exit question before the uninstall" e2e_viewable 'Kuvra'
e2e_key 'Kuvra' Return
e2e_wait 30 "the program to end" kuvra_gone
records_before=$(tr -d '\r' <"$app/Kuvra.log" | md5sum)
# As Windows' "Apps" page runs it: the entry's own command, silent. The uninstaller copies
# itself out of the folder and returns; the test waits for what it removes.
faked timeout 120 "$wine" "$app/Uninstall.exe" /S >>"$E2E_WORK/uninstall.out" 2>&1 ||
    e2e_fail "the uninstall did not start: $(cat "$E2E_WORK/uninstall.out")"
e2e_wait 60 "the uninstaller to remove itself" bash -c "! test -e '$app/Uninstall.exe'"
for file in Kuvra.exe Qt6Core.dll platforms translations LICENSES README.txt; do
    [ ! -e "$app/$file" ] || e2e_fail "the uninstall left $file"
done
[ -z "$(reg_value "$run_key" Kuvra)" ] || e2e_fail "the uninstall left the start at sign-in"
faked timeout 60 "$wine" reg query "$uninstall_key" >/dev/null 2>&1 && e2e_fail "the uninstall left its entry"
[ ! -e "$shortcut" ] || e2e_fail "the uninstall left the shortcut"
for file in Kuvra.log Kuvra.html Kuvra.swp; do
    [ -f "$app/$file" ] || e2e_fail "the uninstall took the record $file"
done
[ "$(tr -d '\r' <"$app/Kuvra.log" | md5sum)" = "$records_before" ] || e2e_fail "the uninstall changed the log"
e2e_log "after the uninstall the folder holds: $(cd "$app" && ls | tr '\n' ' ')"
e2e_log "ok"
