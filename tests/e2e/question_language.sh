#!/usr/bin/env bash
# The exit question's buttons follow the system's language, from Qt's translations as the
# system installed them. Fonts also follow the language, so the box is compared with itself:
# under LANG=ja_JP.UTF-8 the box differs from the same box with Qt's translations hidden (a
# qt.conf beside the program that names an empty folder for them); under LANG=en_US.UTF-8 the
# two are the same. The buttons' texts (はい/いいえ, Yes/No) are read in the window tests.
# Usage: question_language.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin question_language "$1" "$2"
qtpaths=$(command -v qtpaths6 || echo /usr/lib/qt6/bin/qtpaths6)
[ -x "$qtpaths" ] || e2e_skip "qtpaths6 is not installed (package qt6-base-dev-tools)"

# Qt's own paths, but for its translations.
hide_translations() {
  mkdir -p "$E2E_WORK/no-translations"
  {
    echo "[Paths]"
    "$qtpaths" --query | awk -F: -v empty="$E2E_WORK/no-translations" '
      $1 == "QT_INSTALL_PREFIX" {print "Prefix=" $2}
      $1 == "QT_INSTALL_ARCHDATA" {print "ArchData=" $2}
      $1 == "QT_INSTALL_DATA" {print "Data=" $2}
      $1 == "QT_INSTALL_LIBS" {print "Libraries=" $2}
      $1 == "QT_INSTALL_LIBEXECS" {print "LibraryExecutables=" $2}
      $1 == "QT_INSTALL_BINS" {print "Binaries=" $2}
      $1 == "QT_INSTALL_PLUGINS" {print "Plugins=" $2}
      $1 == "QT_INSTALL_QML" {print "Qml2Imports=" $2}
      END {print "Translations=" empty}'
  } >"$E2E_APP/qt.conf"
}

# shot LANGUAGE NAME: the exit question of a copy under LANGUAGE, in NAME.png.
shot() {
  e2e_start_kuvra_on_clock "2026-03-02 09:01:00" LANG="$1" LANGUAGE= LC_ALL= LC_MESSAGES=
  e2e_wait 60 "the window ($2)" e2e_viewable 'Kuvra 1\.0'
  wmctrl -c 'Kuvra 1.0'
  e2e_wait 10 "the exit question ($2)" e2e_viewable 'Kuvra'
  sleep 1
  import -window "$(e2e_visible_window 'Kuvra')" "$E2E_SHOTS/$2.png"
  e2e_log "screenshot $E2E_SHOTS/$2.png"
  e2e_key 'Kuvra' Escape   # No
  e2e_wait 10 "the question to go" bash -c "! xdotool search --onlyvisible --name '^Kuvra\$'"
  kill -TERM "$KUVRA_PID"
  e2e_wait 30 "the program to end" bash -c "! kill -0 $KUVRA_PID"
  wait "$KUVRA_PID" || true
}
differing() { compare -metric AE "$E2E_SHOTS/$1.png" "$E2E_SHOTS/$2.png" null: 2>&1 || true; }

shot ja_JP.UTF-8 question-ja
shot en_US.UTF-8 question-en
hide_translations
shot ja_JP.UTF-8 question-ja-untranslated
shot en_US.UTF-8 question-en-untranslated
rm "$E2E_APP/qt.conf"

[ "$(differing question-en question-en-untranslated)" = 0 ] ||
  e2e_fail "the English box changed without Qt's translations: the comparison shows nothing"
[ "$(differing question-ja question-ja-untranslated)" != 0 ] ||
  e2e_fail "the Japanese box is the same without Qt's translations: its buttons are in English"
e2e_log "ok"
