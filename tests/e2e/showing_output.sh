#!/usr/bin/env bash
# What a user meets at a showing, as the superuser (the engine's sandbox off) and as an ordinary
# user (the sandbox on), with no web server at the strip's address:
# - the terminal gets only Kuvra's own lines over a start, a hide and a restore; the engine's
#   own diagnostics come only with KUVRA_ENGINE_OUTPUT set;
# - the strip pane, whose page cannot be loaded, shows the window's background colour at its
#   place, not a white box.
# Usage: showing_output.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin showing_output "$1" "$2"
port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
! port_open 80 || e2e_skip "something serves localhost:80, the strip's default address"

background='#E0E0E0'
# Who runs the program: this user, and an ordinary one when this is the superuser.
runs=("$(id -un)")
[ "$(id -u)" -ne 0 ] || runs+=(nobody)
chmod 755 "$E2E_WORK"

# start_as USER [VAR=VALUE...]: the program as USER with a home of its own.
start_as() {
  local user=$1 home=$E2E_WORK/home-$1
  shift
  mkdir -p "$home/run"
  chmod 700 "$home/run"
  local as=()
  if [ "$user" != "$(id -un)" ]; then
    chown -R "$user": "$home" "$E2E_APP"
    # The display's cookie, in a copy that user can read.
    as=(setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups --
      env XAUTHORITY="$(vd_copy_authority "$user" "$home/run")")
  fi
  rm -f "$(e2e_file Kuvra.lock)"
  E2E_RUNS=$((E2E_RUNS + 1))
  (cd "$E2E_APP" && exec setsid "${as[@]}" env -u DBUS_SESSION_BUS_ADDRESS HOME="$home" \
    XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
    XDG_DATA_HOME="$home/.local/share" "$@" ./kuvra) >"$E2E_WORK/kuvra-$E2E_RUNS.out" 2>&1 &
  KUVRA_PID=$!
  E2E_PIDS+=("$KUVRA_PID")
}
stop() {
  kill "$KUVRA_PID"
  e2e_wait 20 "the program to end" bash -c "! kill -0 $KUVRA_PID 2>/dev/null"
}
hidden() { [ "$(e2e_map_state "$window")" = IsUnMapped ]; }
# A start, a hide and a restore, each with the chart drawn; the strip's place looked at.
show_hide_restore() {
  e2e_wait 30 "the window" e2e_viewable 'Kuvra 1\.0'
  window=$(e2e_visible_window 'Kuvra 1\.0')
  e2e_wait 60 "the chart" e2e_window_has_colour 'Kuvra 1\.0' '#D5E6FF'
  xdotool windowminimize "$window"
  e2e_wait 20 "the window to hide" hidden
  sleep 1
  e2e_click_tray 1
  e2e_wait 10 "the window to come back" e2e_viewable 'Kuvra 1\.0'
  e2e_wait 60 "the chart again" e2e_window_has_colour 'Kuvra 1\.0' '#D5E6FF'
  sleep 3
}
# Kuvra's own lines start with the program's name.
others() { grep -vE '^kuvra(-pane)?: ' "$1" || true; }

for user in "${runs[@]}"; do
  printf '2026030209050\r\n' >"$(e2e_file Kuvra.log)"
  start_as "$user"
  show_hide_restore
  out=$E2E_WORK/kuvra-$E2E_RUNS.out
  [ -z "$(others "$out")" ] ||
    e2e_fail "as $user, lines that are not Kuvra's: $(others "$out" | head -n 5)"
  e2e_log "as $user, $(grep -c . "$out" || true) lines, all Kuvra's: $(sort -u "$out" | tr '\n' ' ')"

  # The strip's place (104, 0, 401 x 25 in the window), inside its edges: the window's colour.
  import -window "$window" "$E2E_WORK/window-$user.png"
  cp "$E2E_WORK/window-$user.png" "$E2E_SHOTS/showing-$user.png"
  strip=$(convert "$E2E_WORK/window-$user.png" -crop 395x21+107+2 +repage -format %c \
    histogram:info:- | sort -rn)
  colours=$(grep -c . <<<"$strip")
  [ "$colours" -eq 1 ] && grep -qi "$background" <<<"$strip" ||
    e2e_fail "as $user, the strip's place is not the window's $background: $(head -n 3 <<<"$strip")"
  e2e_log "as $user, the strip's place is $background alone"
  stop

  # Asked for, the engine's own output comes too.
  start_as "$user" KUVRA_ENGINE_OUTPUT=1
  e2e_wait 30 "the window" e2e_viewable 'Kuvra 1\.0'
  e2e_wait 60 "the chart" e2e_window_has_colour 'Kuvra 1\.0' '#D5E6FF'
  sleep 2
  out=$E2E_WORK/kuvra-$E2E_RUNS.out
  [ -n "$(others "$out")" ] || e2e_fail "as $user, KUVRA_ENGINE_OUTPUT let nothing of the engine's through"
  e2e_log "as $user with KUVRA_ENGINE_OUTPUT=1: $(others "$out" | grep -c .) lines of the engine's"
  stop
done
e2e_log "ok"
