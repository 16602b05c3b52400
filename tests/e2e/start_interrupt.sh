#!/usr/bin/env bash
# The start script without a display (the start part of scripts/run.sh, on the built program):
# it says how to look at the window (a screenshot command that works, and a VNC server on
# loopback only that asks for the password it prints), its display lets in no client without its
# cookie, and a Ctrl-C (SIGINT to its process group, as a terminal sends it), a closed terminal
# (SIGHUP to the group) or a TERM to the script alone ends the program, the virtual display and
# everything started with them.
# Usage: start_interrupt.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/skip.sh"
bin=$(cd "$1" && pwd)
shots=$2
name=start_interrupt
log() { echo "[$name] $*" >&2; }
for tool in Xvfb xauth openbox trayer x11vnc xdotool xwininfo import convert ss setsid python3; do
  command -v "$tool" >/dev/null || kuvra_skip "[$name] $tool is not installed (see scripts/packages.txt)"
done
mkdir -p "$shots"
work=$(mktemp -d "${TMPDIR:-/tmp}/kuvra-e2e-$name.XXXXXX")
start_pid=""
# However this test ends: the start script's whole tree, then its work folder.
cleanup() {
  local status=$?
  if [ -n "$start_pid" ]; then
    # The script's own clean-up first; then whatever of its tree is left.
    [ -n "${tree:-}" ] || tree=$(tree_of "$start_pid")
    kill -TERM "$start_pid" 2>/dev/null || true
    wait "$start_pid" 2>/dev/null || true
    for pid in $tree; do kill -KILL "$pid" 2>/dev/null || true; done
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap "exit 130" INT
trap "exit 143" TERM
# Job control: the start script runs as a terminal's foreground job would, in a process group of
# its own with SIGINT not ignored.
set -m

# The processes under PID, and PID.
tree_of() {
  ps -e -o pid=,ppid= | awk -v root="$1" '
    {parent[$1] = $2; pids[NR] = $1}
    END {
      want[root] = 1; print root
      for (changed = 1; changed;) {
        changed = 0
        for (i = 1; i <= NR; i++) {
          p = pids[i]
          if (!(p in want) && (parent[p] in want)) {want[p] = 1; print p; changed = 1}
        }
      }
    }'
}
running() { [ -r "/proc/$1/stat" ] && ! grep -qE '^[0-9]+ \(.*\) Z' "/proc/$1/stat"; }
wait_for() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || { log "FAIL: timed out after ${seconds}s waiting for $what"; return 1; }
    sleep 0.2
  done
}

# A VNC viewer's first steps: the server's version, then the kinds of security it offers.
vnc_greeting='
import socket, sys
with socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=5) as s:
    version = s.recv(12)
    s.sendall(b"RFB 003.008\n")
    count = s.recv(1)[0]
    kinds = sorted(s.recv(count)) if count else []
    print(version.decode(errors="replace").strip(), *kinds)
'

failures=0
# how the script is ended | signal | to the group or the script | its exit status
cases=("Ctrl-C|INT|group|130" "terminal closed|HUP|group|129" "kill|TERM|script|143")
round=0
for entry in "${cases[@]}"; do
  IFS='|' read -r what signal target want_status <<<"$entry"
  round=$((round + 1))
  app=$work/app-$round
  mkdir -p "$app" "$work/home-$round"
  cp "$bin/kuvra" "$bin/kuvra-pane" "$bin/0.gif" "$bin/1.gif" "$app/"
  env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS HOME="$work/home-$round" \
    "$here/../../scripts/start.sh" "$app/kuvra" >"$work/start-$round.out" 2>&1 &
  start_pid=$!
  problem=""
  wait_for 30 "the start script's virtual display" grep -q '^start: virtual display :' "$work/start-$round.out" ||
    problem="no virtual display"
  display=$(sed -n 's/^start: virtual display \(:[0-9]*\)\..*/\1/p' "$work/start-$round.out" | head -n1)
  # The display's cookie, as the printed screenshot command names it.
  cookie=$(sed -n 's/^  a screenshot:  .* XAUTHORITY=\([^ ]*\) .*/\1/p' "$work/start-$round.out" | head -n1)
  window_up() { [ -n "$(DISPLAY=$display XAUTHORITY=$cookie xdotool search --onlyvisible --name '^Kuvra 1\.0$' 2>/dev/null)" ]; }
  [ -n "$problem" ] || wait_for 60 "the window" window_up || problem="no window on $display"
  # The chart's rows (#D5E6FF) on the screen: the pane helper and its engine are up too.
  chart_drawn() {
    local colours
    colours=$(DISPLAY=$display XAUTHORITY=$cookie import -window root png:- | convert png:- -format %c histogram:info:-) &&
      grep -qi '#D5E6FF' <<<"$colours"
  }
  [ -n "$problem" ] || wait_for 60 "the chart" chart_drawn || problem="no chart on $display"

  # The screenshot command as printed, run as a user would paste it.
  shot=$(sed -n 's/^  a screenshot:  //p' "$work/start-$round.out" | head -n1)
  if [ -z "$problem" ]; then
    (cd "$work" && eval "$shot") || problem="the printed screenshot command failed: $shot"
    [ -s "$work/kuvra.png" ] || problem="the printed screenshot command wrote no picture"
    cp "$work/kuvra.png" "$shots/start-$round.png" 2>/dev/null || true
    rm -f "$work/kuvra.png"
  fi
  # Without the cookie the display lets no one in, this user neither.
  if [ -z "$problem" ] && DISPLAY=$display XAUTHORITY=$work/no-cookie xwininfo -root >/dev/null 2>&1; then
    problem="the display $display let in a client without its cookie"
  fi
  port=$(sed -n 's/^  VNC: a server on 127\.0\.0\.1:\([0-9]*\) .*/\1/p' "$work/start-$round.out" | head -n1)
  if [ -z "$problem" ]; then
    if [ -z "$port" ]; then
      problem="no VNC port in the message"
    else
      listening=$(ss -Hltn "sport = :$port" | awk '{print $4}')
      [ "$listening" = "127.0.0.1:$port" ] || problem="the VNC port $port listens on '$listening', not on 127.0.0.1 alone"
      grep -qF "ssh -N -L $port:127.0.0.1:$port" "$work/start-$round.out" || problem="no SSH tunnel command for port $port"
      # A VNC server greets a viewer with its protocol version, then lists the ways it lets a
      # viewer in: the password's (2) and not "none" (1).
      greeting=$(timeout 10 python3 -c "$vnc_greeting" "$port" 2>&1 || true)
      [ -n "$problem" ] || [ "$greeting" = "RFB 003.008 2" ] ||
        problem="the VNC server on port $port greets with '$greeting', not 'RFB 003.008 2' (a password alone)"
      grep -qE '^  VNC: a server on .*, password [0-9a-f]{8}\.$' "$work/start-$round.out" ||
        problem="no VNC password in the message"
    fi
  fi

  tree=$(tree_of "$start_pid")
  xvfb=$(for pid in $tree; do [ "$(cat /proc/"$pid"/comm 2>/dev/null)" = Xvfb ] && echo "$pid"; done; true)
  [ -n "$problem" ] || [ -n "$xvfb" ] || problem="no Xvfb under the start script"
  count=$(wc -w <<<"$tree")
  # The script, Xvfb, the bus, openbox, trayer, x11vnc, the program, kuvra-pane and its engine.
  [ -n "$problem" ] || [ "$count" -ge 9 ] || problem="only $count processes under the start script"

  if [ "$target" = group ]; then kill -s "$signal" -- "-$start_pid"; else kill -s "$signal" "$start_pid"; fi
  status=0
  wait "$start_pid" || status=$?
  [ -n "$problem" ] || [ "$status" = "$want_status" ] || problem="the start script ended with $status, not $want_status"
  # Everything it started ends within the script's own clean-up; a moment for the kernel.
  left=""
  for pid in $tree; do
    wait_for 3 "process $pid to end" bash -c "! { [ -r /proc/$pid/stat ] && ! grep -qE '^[0-9]+ \(.*\) Z' /proc/$pid/stat; }" 2>/dev/null ||
      left="$left $pid($(tr '\0' ' ' </proc/"$pid"/cmdline 2>/dev/null | cut -c1-60))"
  done
  if [ -n "$left" ]; then
    [ -n "$problem" ] || problem="still running after $what:$left"
    for pid in $tree; do kill -KILL "$pid" 2>/dev/null || true; done
  fi
  # Another server may take the display number at once: the lock must not name this one's.
  lock_owner=$(tr -d ' ' 2>/dev/null <"/tmp/.X${display#:}-lock" || true)
  [ -n "$problem" ] || [ -z "$xvfb" ] || [ "$lock_owner" != "$xvfb" ] || problem="the display's lock is left"
  [ -n "$problem" ] || [ -z "$(ss -Hltn "sport = :$port")" ] || problem="the VNC port $port is still open"
  if [ -n "$problem" ]; then
    failures=$((failures + 1))
    log "FAIL [$what]: $problem"
    sed 's/^/    /' "$work/start-$round.out" | grep -v '^    \s*\*' | tail -n 25 >&2
  else
    log "ok   [$what]: $count processes, display $display, VNC port $port, all ended, status $status"
  fi
  start_pid=""
  tree=""
done
[ "$failures" -eq 0 ] || exit 1
log "ok"
