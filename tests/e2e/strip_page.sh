#!/usr/bin/env bash
# The strip pane with the real engine, against a web page on loopback that tries every door out
# of it. kuvra-pane is driven alone over its channel (pane_driver.py plays the window program),
# with an environment that asks for remote debugging and no sandbox:
# - as root (the engine's sandbox off) the strip stays blank and says so once; the chart pane
#   is still drawn; no debugging port opens;
# - as an ordinary user (sandbox on) the page loads, and its alert, confirm and prompt return at
#   once without a dialog, the file chooser opens no window, geolocation, notifications, camera
#   and microphone are denied, the download is not saved, a picture under the chart scheme is
#   not drawn in the strip, the sandbox is on and no debugging port opens; a page over https
#   with a certificate no one vouches for is not loaded; a page navigated to twice in a row
#   shows (the first load, cut short, is no failure of the page).
# Usage: strip_page.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin strip_page "$1" "$2"
here=$(cd "$(dirname "$0")" && pwd)

# What the helper run as another user must reach: the helper, the chart folder, the channel.
chmod 711 "$E2E_WORK"
printf '<html><body style="margin:0;background:#FFFFFF"><img src=0.gif width=150 height=150>'\
'</body></html>\r\n' >"$(e2e_file Kuvra.html)"
chmod -R a+rX "$E2E_APP"

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
debug_ports=("$(free_port)" "$(free_port)" "$(free_port)")
engine_env=(QTWEBENGINE_REMOTE_DEBUGGING="127.0.0.1:${debug_ports[0]}"
            # Fake camera and microphone, so that the page's request reaches the permission.
            QTWEBENGINE_CHROMIUM_FLAGS="--remote-debugging-port=${debug_ports[1]} --use-fake-device-for-media-stream"
            QTWEBENGINE_DISABLE_SANDBOX=1
            # The engine's own lines, which tell whether its sandbox is on.
            KUVRA_ENGINE_OUTPUT=1)

python3 "$here/strip_server.py" "$E2E_WORK/port" "$E2E_WORK/requests" \
  "kuvra-chart:$(e2e_file 0.gif)" 2>"$E2E_WORK/server.err" &
E2E_PIDS+=($!)
e2e_wait 10 "the web server" test -s "$E2E_WORK/port"
touch "$E2E_WORK/requests"
strip_url="http://127.0.0.1:$(cat "$E2E_WORK/port")/007/gear.shtml"
# The same page over https with a certificate no one vouches for.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
  -keyout "$E2E_WORK/key.pem" -out "$E2E_WORK/cert.pem" >/dev/null 2>&1
python3 "$here/strip_server.py" "$E2E_WORK/tls-port" "$E2E_WORK/tls-requests" \
  "kuvra-chart:$(e2e_file 0.gif)" "$E2E_WORK/cert.pem" "$E2E_WORK/key.pem" 2>"$E2E_WORK/tls.err" &
E2E_PIDS+=($!)
e2e_wait 10 "the https server" test -s "$E2E_WORK/tls-port"
touch "$E2E_WORK/tls-requests"
tls_url="https://127.0.0.1:$(cat "$E2E_WORK/tls-port")/007/gear.shtml"

# pane_start NAME COMMAND...: runs kuvra-pane through the driver; PANE_FD takes its commands,
# $E2E_WORK/NAME.windows gets its windows, kuvra-NAME.out its standard error.
pane_start() {
  local name=$1
  shift
  mkfifo "$E2E_WORK/$name.in"
  python3 "$here/pane_driver.py" "$E2E_WORK/$name.sock" "$E2E_WORK/$name.windows" "$@" \
    <"$E2E_WORK/$name.in" >"$E2E_WORK/kuvra-$name.out" 2>&1 &
  PANE_DRIVER=$!
  E2E_PIDS+=("$PANE_DRIVER")
  exec {PANE_FD}>"$E2E_WORK/$name.in"
}
pane_send() { printf '%s\n' "$@" >&"$PANE_FD"; }
pane_stop() {
  exec {PANE_FD}>&-
  e2e_wait 20 "the helper to end" bash -c "! kill -0 $PANE_DRIVER 2>/dev/null"
}
pane_window() { awk -v role="$2" '$1 == role {print $2; exit}' "$E2E_WORK/$1.windows" 2>/dev/null; }
has_window() { [ -n "$(pane_window "$1" "$2")" ]; }
# window_has_colour ID HEX
window_has_colour() {
  local colours
  colours=$(import -window "$1" png:- 2>/dev/null | convert png:- -format %c histogram:info:-) ||
    return 1
  grep -qi "$2" <<<"$colours"
}
requested() { grep -qxF "$1" "$E2E_WORK/requests"; }
reported() { requested "/report?$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$1")"; }
no_debug_port() {
  local p
  for p in "${debug_ports[@]}"; do
    ! port_open "$p" || e2e_fail "a debugging port is open: $p ($1)"
  done
}
chart_blue='#1F5FC8'

# --- as root: the strip stays blank ------------------------------------------------------------
if [ "$(id -u)" -eq 0 ]; then
  pane_start root env "${engine_env[@]}" "$E2E_APP/kuvra-pane" \
    "--remote-debugging-port=${debug_ports[2]}"
  pane_send "size chart 300 200" "navigate chart $(e2e_file Kuvra.html)#latest#" \
            "size strip 600 200" "navigate strip $strip_url" "navigate strip $strip_url"
  e2e_wait 60 "the chart and strip windows" eval 'has_window root chart && has_window root strip'
  xdotool windowmove "$(pane_window root chart)" 0 0
  xdotool windowmove "$(pane_window root strip)" 0 300
  e2e_wait 60 "the chart drawn as root" window_has_colour "$(pane_window root chart)" "$chart_blue"
  sleep 3
  e2e_shot strip-as-root 0
  [ ! -s "$E2E_WORK/requests" ] ||
    e2e_fail "the strip reached the web server as root: $(tr '\n' ' ' <"$E2E_WORK/requests")"
  said=$(grep -c 'strip pane stays blank' "$E2E_WORK/kuvra-root.out" || true)
  [ "$said" -eq 1 ] || e2e_fail "the blank strip was said $said times, not once"
  no_debug_port "as root"
  pane_stop
  e2e_log "as root: strip blank, said once, chart drawn"
fi

# --- as an ordinary user: every door refused ---------------------------------------------------
user_home=$E2E_WORK/user-home
mkdir -p "$user_home/run"
chmod 700 "$user_home/run"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R 65534:65534 "$user_home"
  # The display's cookie, in a copy that user can read.
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --
    env XAUTHORITY="$(vd_copy_authority 65534 "$user_home/run")")
fi
pane_start user "${as_user[@]}" env HOME="$user_home" XDG_RUNTIME_DIR="$user_home/run" \
  "${engine_env[@]}" "$E2E_APP/kuvra-pane" \
  "--remote-debugging-port=${debug_ports[2]}" "--no-sandbox"
pane_send "size chart 300 200" "navigate chart $(e2e_file Kuvra.html)#latest#" \
          "size strip 600 200" "navigate strip $strip_url"
e2e_wait 60 "the chart and strip windows" eval 'has_window user chart && has_window user strip'
chart=$(pane_window user chart)
strip=$(pane_window user strip)
xdotool windowmove "$chart" 0 0
xdotool windowmove "$strip" 0 300
e2e_wait 60 "the strip page" requested /007/gear.shtml
e2e_wait 30 "the page's first report" reported loaded
for outcome in "alert returned" "confirm false" "prompt null" "geolocation error 1" \
               "notification denied" "media NotAllowedError"; do
  if ! (e2e_wait 20 "the strip page to report '$outcome'" reported "$outcome"); then
    e2e_fail "no report '$outcome'; the server saw: $(tr '\n' ' ' <"$E2E_WORK/requests")"
  fi
done
e2e_wait 20 "the download to be asked for" requested /download.bin
e2e_wait 60 "the chart drawn" window_has_colour "$chart" "$chart_blue"

# The file chooser, opened as a user does: a real click on the page's file field.
windows_before=$(xdotool search --onlyvisible --name . 2>/dev/null | sort)
xdotool mousemove 100 350 click 1
e2e_wait 10 "the click on the file field" reported "chooser clicked"
sleep 3
e2e_shot strip-as-user 0
windows_after=$(xdotool search --onlyvisible --name . 2>/dev/null | sort)
if [ "$windows_before" != "$windows_after" ]; then
  for w in $(comm -13 <(echo "$windows_before") <(echo "$windows_after")); do
    e2e_log "new window $w: $(xdotool getwindowname "$w" 2>/dev/null)"
  done
  e2e_fail "a window opened from the strip page"
fi
! reported "chooser changed" || e2e_fail "the file chooser gave the page a file"
! reported "geolocation granted" || e2e_fail "geolocation was granted"
! reported "media granted" || e2e_fail "camera and microphone were granted"
saved=$(find "$user_home" -name 'download.bin*' 2>/dev/null | head -n1 || true)
[ -z "$saved" ] || e2e_fail "the download was saved: $saved"
! window_has_colour "$strip" "$chart_blue" || e2e_fail "the strip drew a picture of the chart scheme"
! grep -q 'Sandboxing disabled' "$E2E_WORK/kuvra-user.out" ||
  e2e_fail "the engine ran without its sandbox for an ordinary user"
no_debug_port "as an ordinary user"

# A certificate error is refused: the engine connects, and asks for nothing.
pane_send "navigate strip $tls_url"
e2e_wait 30 "the strip to try the https page" grep -qx connection "$E2E_WORK/tls-requests"
sleep 3
! grep -q '^/' "$E2E_WORK/tls-requests" ||
  e2e_fail "the strip accepted a bad certificate: $(tr '\n' ' ' <"$E2E_WORK/tls-requests")"

# A navigation cut short by the next one is no failure of the page: the second one shows.
slow_url="http://127.0.0.1:$(cat "$E2E_WORK/port")/slow.shtml"
page_url="http://127.0.0.1:$(cat "$E2E_WORK/port")/page.shtml"
pane_send "navigate strip $slow_url"
e2e_wait 10 "the slow page to be asked for" requested /slow.shtml
pane_send "navigate strip $page_url"
e2e_wait 30 "the page after two navigations in a row" window_has_colour "$strip" '#3CB371'
sleep 2
window_has_colour "$strip" '#3CB371' || e2e_fail "the strip left the page after two navigations"
! grep -qF -e "the strip's page $page_url" -e "the strip's page $slow_url" "$E2E_WORK/kuvra-user.out" ||
  e2e_fail "the page was left: $(grep -F "the strip's page $page_url" "$E2E_WORK/kuvra-user.out")"
# The refused certificate before it was said, once.
[ "$(grep -c "the strip's page $tls_url cannot be loaded" "$E2E_WORK/kuvra-user.out")" -eq 1 ] ||
  e2e_fail "the refused certificate was not said once"
e2e_alive "$PANE_DRIVER" || e2e_fail "the helper ended"
pane_stop
e2e_log "ok"
