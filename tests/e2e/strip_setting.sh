#!/usr/bin/env bash
# The strip's address as the settings give it, in the real program against a web server on a
# loopback port of the test's own:
# - no settings file: the strip is the window's own colour, and nothing is asked of any server;
# - the user's settings file names a page: the page shows in the strip;
# - a portable copy's own kuvra.ini wins over the user's file;
# - a page that answers 404 or 500 (a loud red error page), a text file or a picture: the strip
#   is the window's colour again, and the helper says why in one line.
# The helper's engine runs no strip page as root, so as root the program runs as nobody.
# Usage: strip_setting.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin strip_setting "$1" "$2"
here=$(cd "$(dirname "$0")" && pwd)

python3 "$here/strip_server.py" "$E2E_WORK/port" "$E2E_WORK/requests" "about:blank" \
  2>"$E2E_WORK/server.err" &
E2E_PIDS+=($!)
e2e_wait 10 "the web server" test -s "$E2E_WORK/port"
touch "$E2E_WORK/requests"
chmod 644 "$E2E_WORK/requests"
server="http://127.0.0.1:$(cat "$E2E_WORK/port")"

config=$XDG_CONFIG_HOME
run_as=()
if [ "$(id -u)" -eq 0 ]; then
  e2e_user_run_as nobody
  config=$E2E_WORK/user-home/.config
fi
user_file=$config/kuvra/kuvra.ini
portable_file=$E2E_APP/kuvra.ini
window_grey='#E0E0E0'
page_green='#3CB371'

# settings FILE [ADDRESS]: the settings file with that address, made as the program's user does.
settings() {
  mkdir -p "$(dirname "$1")" "$config"
  printf '; the strip\r\n[strip]\r\naddress = %s\r\n' "$2" >"$1"
  [ -z "${run_as[*]}" ] || chown -R nobody: "$config" "$1"
}
start() {
  E2E_RUNS=$((E2E_RUNS + 1))
  (cd "$E2E_APP" && exec setsid "${run_as[@]}" ./kuvra) >"$E2E_WORK/kuvra-$E2E_RUNS.out" 2>&1 &
  KUVRA_PID=$!
  E2E_PIDS+=("$KUVRA_PID")
  e2e_wait 60 "the window" e2e_viewable 'Kuvra 1\.0'
  e2e_wait 60 "the chart to be drawn" e2e_window_has_colour 'Kuvra 1\.0' '#D5E6FF'
}
stop() { e2e_stop_tree "$KUVRA_PID"; }
said() { grep -q "$1" "$E2E_WORK/kuvra-$E2E_RUNS.out"; }
requested() { grep -qxF "$1" "$E2E_WORK/requests"; }
# The strip's pixels: the pane lies at 1560..7575 by 0..375 twips, at 96 dpi 104..505 by
# 0..25 pixels; the middle of it, clear of its edges.
strip_colours() {
  local id
  id=$(e2e_visible_window 'Kuvra 1\.0')
  [ -n "$id" ] || return 1
  import -window "$id" png:- 2>/dev/null |
    convert png:- -crop 360x18+125+3 +repage -format %c histogram:info:-
}
strip_has() { grep -qi "$1" <<<"$(strip_colours)"; }
strip_is_only() {
  local colours
  colours=$(strip_colours) || return 1
  [ "$(grep -c . <<<"$colours")" -eq 1 ] && grep -qi "$1" <<<"$colours"
}

# --- no settings file: the window's colour, no server asked ------------------------------------
start
sleep 3
e2e_shot strip-unset 0
strip_is_only "$window_grey" || e2e_fail "the strip without settings is not the window's colour: $(strip_colours)"
[ ! -s "$E2E_WORK/requests" ] || e2e_fail "the strip asked a server: $(tr '\n' ' ' <"$E2E_WORK/requests")"
stop
e2e_log "no settings: the window's colour"

# --- the user's file names a page: it shows; a line that is no setting is said ----------------
settings "$user_file" "$server/page.shtml"
printf 'colour = green\r\n' >>"$user_file"
start
e2e_wait 30 "the strip's page to be asked for" requested /page.shtml
e2e_wait 30 "the page in the strip" strip_has "$page_green"
e2e_shot strip-page 1
strip_is_only "$page_green" || e2e_fail "the strip is not the page alone: $(strip_colours)"
[ "$(grep -c "^kuvra: $user_file: line 4 is not a setting and ignored\$" \
  "$E2E_WORK/kuvra-$E2E_RUNS.out")" -eq 1 ] ||
  e2e_fail "the line that is no setting was not said once: $(cat "$E2E_WORK/kuvra-$E2E_RUNS.out")"
stop
e2e_log "the user's file: the page shows"

# --- a portable copy's own file wins ----------------------------------------------------------
settings "$user_file" "$server/gone.shtml"
settings "$portable_file" "$server/page.shtml"
start
e2e_wait 30 "the page in the strip" strip_has "$page_green"
! requested /gone.shtml || e2e_fail "the user's file was read beside the portable copy's"
stop
rm -f "$portable_file"
: >"$E2E_WORK/requests"
e2e_log "the portable copy's file wins"

# --- what is no page to show: the window's colour ---------------------------------------------
for page in "gone.shtml|answered HTTP 404" "failing.shtml|answered HTTP 500" \
            "plain.txt|is no web page (text/plain)" "picture.png|is no web page (image/png)"; do
  path=${page%%|*}
  why=${page#*|}
  settings "$user_file" "$server/$path"
  start
  e2e_wait 30 "/$path to be asked for" requested "/$path"
  e2e_wait 30 "the helper to leave /$path" said "the strip's page $server/$path $why"
  sleep 1
  e2e_shot "strip-${path%%.*}" 0
  strip_is_only "$window_grey" || e2e_fail "/$path shows in the strip: $(strip_colours)"
  [ "$(grep -c "the strip's page" "$E2E_WORK/kuvra-$E2E_RUNS.out")" -eq 1 ] ||
    e2e_fail "/$path said more than once"
  stop
  e2e_log "/$path: the window's colour ($why)"
done
e2e_log "ok"
