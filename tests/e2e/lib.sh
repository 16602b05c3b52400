# Helpers of the desktop end-to-end tests; sourced by each test script.
# Every test gets its own virtual desktop (scripts/virtual_desktop.sh: an X server on a display
# it picks free, openbox, a trayer notification area, a session bus of its own), a fresh folder
# with a copy of the program and its two pictures, and its own HOME. Everything it starts is
# stopped when the script ends, however it ends.
set -euo pipefail
E2E_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$E2E_LIB_DIR/../../scripts/virtual_desktop.sh"
source "$E2E_LIB_DIR/../support/skip.sh"
source "$E2E_LIB_DIR/../../scripts/test_checks.sh"

# Processes a test starts beside the desktop's (the program's runs); ended before the desktop.
E2E_PIDS=()

e2e_log() { echo "[$E2E_NAME] $*" >&2; }
e2e_fail() {
  e2e_log "FAIL: $*"
  exit 1
}
e2e_skip() { kuvra_skip "[$E2E_NAME] $*"; }

# The clock-faking library, wherever the libfaketime package put it.
e2e_faketime_lib() {
  dpkg -L libfaketime 2>/dev/null | grep -m1 '/libfaketime\.so\.1$' || true
}

# e2e_begin NAME PROGRAM_FOLDER SCREENSHOT_FOLDER
# E2E_XVFB_ARGS: more server arguments (e.g. "-extension MIT-SCREEN-SAVER");
# E2E_NO_BUS=1: no session bus at all; E2E_BUS=activation: a bus that starts services on demand.
e2e_begin() {
  E2E_NAME=$1
  local bin=$2
  E2E_SHOTS=$3
  local tool
  for tool in Xvfb xauth openbox trayer xdotool wmctrl xwininfo xdpyinfo xprop xset import \
    convert dbus-daemon setsid flock; do
    command -v "$tool" >/dev/null || e2e_skip "$tool is not installed (see scripts/packages.txt)"
  done
  E2E_FAKETIME_LIB=$(e2e_faketime_lib)
  [ -n "$E2E_FAKETIME_LIB" ] && [ -f "$E2E_FAKETIME_LIB" ] ||
    e2e_skip "libfaketime is not installed (package libfaketime)"
  # For every program the test runs on a faked clock: with its workaround for old C libraries
  # on, which it turns on by itself here, libfaketime returns every timed wait on the monotonic
  # clock at once, and the pane helper's and the web engine's thread pools spin.
  export FAKETIME_FORCE_MONOTONIC_FIX=0

  E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/kuvra-e2e-$E2E_NAME.XXXXXX")
  # A command of the script that fails ends it (set -e); say which, or the test ends unexplained.
  trap 'e2e_log "FAIL: line $LINENO of $(basename "${BASH_SOURCE[0]}"): $BASH_COMMAND"' ERR
  trap e2e_end EXIT
  e2e_watchdog "$$" &
  E2E_WATCHDOG=$!
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
  mkdir -p "$E2E_SHOTS" "$E2E_WORK/home" "$E2E_WORK/run"
  chmod 700 "$E2E_WORK/run"
  export HOME=$E2E_WORK/home XDG_RUNTIME_DIR=$E2E_WORK/run
  export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share

  E2E_APP=$E2E_WORK/app
  mkdir "$E2E_APP"
  # kuvra-pane, beside the program, draws its two browser panes.
  cp "$bin/kuvra" "$bin/kuvra-pane" "$bin/0.gif" "$bin/1.gif" "$E2E_APP/"

  VD_WORK=$E2E_WORK
  VD_XVFB_ARGS=${E2E_XVFB_ARGS:-}
  VD_BUS=${E2E_BUS:-private}
  [ "${E2E_NO_BUS:-0}" = 1 ] && VD_BUS=none
  # The server takes only clients with its cookie: the XAUTHORITY that vd_start exports names the
  # test's file (E2E_WORK/Xauthority, readable by the test's user alone); a program run as another
  # user gets a copy of its own (e2e_user_run_as, vd_copy_authority).
  vd_start || e2e_fail "the virtual desktop did not start"
  # No system bus unless the test starts one (e2e_start_logind): the machine's own logind would
  # answer for a session that is not the test's.
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$E2E_WORK/no-system-bus"
  e2e_log "display $DISPLAY, folder $E2E_APP"
}

# e2e_start_logind STAND_IN [--locked]: a system bus of the test's own (a dbus-daemon configured
# as one, with its own socket) and the logind stand-in on it; the program started after it asks
# that bus. STAND_IN is the build's tests/kuvra-logind-stand-in (every desktop test is handed its
# path in E2E_LOGIND_STAND_IN). Without --locked it says the session is not locked, and the
# program's records come from the screen saver alone (it counts either lock).
E2E_LOGIND=0
e2e_start_logind() {
  local stand_in=$1
  shift
  [ -x "$stand_in" ] || e2e_fail "no logind stand-in at $stand_in"
  local config=$E2E_WORK/system-bus.conf
  cat >"$config" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$E2E_WORK/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  e2e_spawn system-bus dbus-daemon --config-file="$config" --nofork --nopidfile
  E2E_PIDS+=("$VD_PID")
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$E2E_WORK/system_bus_socket"
  e2e_wait 10 "the system bus" test -S "$E2E_WORK/system_bus_socket"
  e2e_spawn logind "$stand_in" "$@"
  E2E_PIDS+=("$VD_PID")
  e2e_wait 10 "the logind stand-in" grep -q '^ready$' "$E2E_WORK/logind.out"
  E2E_LOGIND=1
}

# e2e_logind MEMBER true|false: tells the stand-in SetLocked, SetStalled or PrepareForSleep.
e2e_logind() {
  dbus-send --system --print-reply --dest=org.freedesktop.login1 /control \
    "org.kuvra.LogindStandIn.$1" "boolean:$2" >/dev/null || e2e_fail "the stand-in did not take $1 $2"
}

# e2e_watchdog SHELL: a test that hangs in one command (an X client that never returns) would be
# killed by ctest at its timeout (180 s) with nothing said. After E2E_WATCHDOG_S seconds this
# prints where the test's own processes wait, ends the commands of the test's script (those in
# its process group; the desktop's and the program's have groups of their own) and then the
# script, which fails through e2e_end with the desktop's output.
e2e_watchdog() {
  local shell=$1 after=${E2E_WATCHDOG_S:-165} me=$BASHPID
  trap - ERR EXIT INT TERM HUP
  sleep "$after"
  e2e_log "FAIL: still running after $after s; the test's processes and where they wait:"
  local table own
  table=$(ps -e -o pid=,ppid=,pgid=,stat=,wchan:22=,etime=,args=)
  own=$(awk -v top="$shell" -v me="$me" '
    {pid[NR] = $1; parent[$1] = $2; group[$1] = $3; line[$1] = $0}
    END {
      for (i = 1; i <= NR; i++) {
        p = pid[i]
        for (q = p; q != "" && q != 0 && q != 1; q = parent[q]) {
          if (q == me) break
          if (q == top) {print (group[p] == group[top] && p != top ? "fg " : "   ") line[p]; break}
        }
      }
    }' <<<"$table")
  cut -c1-200 <<<"$own" | sed "s/^/[$E2E_NAME]   /" >&2
  # shellcheck disable=SC2046
  kill -TERM $(awk '$1 == "fg" {print $2}' <<<"$own") 2>/dev/null || true
  kill -TERM "$shell" 2>/dev/null || true
}

e2e_end() {
  local status=$?
  local i
  if [ -n "${E2E_WATCHDOG:-}" ]; then
    vd_end "$E2E_WATCHDOG"
    E2E_WATCHDOG=
  fi
  for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do vd_end "${E2E_PIDS[i]}"; done
  vd_stop
  # In a sanitized build, a finding in the program or its pane helper fails the test.
  if [ "$status" -eq 0 ] &&
    grep -lE 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$E2E_WORK"/kuvra-*.out >/dev/null 2>&1; then
    e2e_log "FAIL: a sanitizer finding in the program's output"
    status=1
  fi
  if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
    for i in "$E2E_WORK"/kuvra-*.out "$E2E_WORK"/trayer.out "$E2E_WORK"/openbox.out "$E2E_WORK"/xvfb.out; do
      [ -f "$i" ] || continue
      e2e_log "--- $(basename "$i")"
      grep -vE '^\s+\*|^$' "$i" | tail -n 20 >&2 || true
    done
  fi
  rm -rf "$E2E_WORK"
  # What libfaketime left of the programs killed here (see scripts/test_checks.sh).
  sweep_faketime
  exit "$status"
}

# e2e_process_tree PID: PID and every process under it, one a line.
e2e_process_tree() {
  local child
  echo "$1"
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do e2e_process_tree "$child"; done
}

# e2e_tree_pss_kb PID: the proportional set size of PID and all its descendants, in kB.
e2e_tree_pss_kb() {
  local total=0 pid kb
  for pid in $(e2e_process_tree "$1"); do
    kb=$(awk '/^Pss:/ {print $2}' /proc/"$pid"/smaps_rollup 2>/dev/null || true)
    total=$((total + ${kb:-0}))
  done
  echo "$total"
}

# e2e_wait SECONDS DESCRIPTION COMMAND...: polls COMMAND until it succeeds, or fails the test.
# e2e_wait_quietly SECONDS CMD...: true once CMD succeeds within SECONDS, false after them.
e2e_wait_quietly() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

e2e_wait() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || e2e_fail "timed out after ${seconds}s waiting for $what"
    sleep 0.2
  done
}

# e2e_start_kuvra "YYYY-MM-DD hh:mm:ss": runs the copy with its clock starting at that time.
# Sets KUVRA_PID; the output goes to kuvra-<n>.out in the work folder.
E2E_RUNS=0
e2e_start_kuvra() {
  E2E_RUNS=$((E2E_RUNS + 1))
  # A process group of its own: the pane helper and its web engine end with the program.
  (cd "$E2E_APP" &&
    exec setsid env FAKETIME="@$1" FAKETIME_DONT_FAKE_MONOTONIC=1 LD_PRELOAD="$E2E_FAKETIME_LIB" \
      ./kuvra) >"$E2E_WORK/kuvra-$E2E_RUNS.out" 2>&1 &
  KUVRA_PID=$!
  E2E_PIDS+=("$KUVRA_PID")
}

e2e_alive() { kill -0 "$1" 2>/dev/null; }

# e2e_stop_tree PID: ends PID and waits until it and every process under it (the pane helper,
# the web engine) have ended.
e2e_stop_tree() {
  local pids
  pids=$(e2e_process_tree "$1" | tr '\n' ' ')
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  # shellcheck disable=SC2086
  e2e_wait 20 "the program and its helper to end" sh -c "! kill -0 $pids 2>/dev/null"
}

# e2e_user_run_as USER: for a USER other than root, makes the user (if need be) and a home and
# runtime folder of its own in the work folder, and sets run_as to the command prefix that runs
# a program as that user: the same process with the user's ids, so the process tree stays the
# program's own. The user reaches the display with a copy of the cookie in its runtime folder,
# which it alone can read (the test's own file is the test user's alone). For root, run_as is
# empty.
e2e_user_run_as() {
  local user=$1
  run_as=()
  [ "$user" != root ] || return 0
  id "$user" >/dev/null 2>&1 || useradd -m "$user"
  chmod 755 "$E2E_WORK"
  mkdir -p "$E2E_WORK/user-home" "$E2E_WORK/user-run"
  chown -R "$user": "$E2E_APP" "$E2E_WORK/user-home" "$E2E_WORK/user-run"
  chmod 700 "$E2E_WORK/user-run"
  local cookie
  cookie=$(vd_copy_authority "$user" "$E2E_WORK/user-run") || e2e_fail "no cookie for $user"
  run_as=(setpriv --reuid="$user" --regid="$(id -g "$user")" --init-groups
    env -u DBUS_SESSION_BUS_ADDRESS XAUTHORITY="$cookie" HOME="$E2E_WORK/user-home"
    XDG_RUNTIME_DIR="$E2E_WORK/user-run" XDG_CONFIG_HOME="$E2E_WORK/user-home/.config"
    XDG_CACHE_HOME="$E2E_WORK/user-home/.cache" XDG_DATA_HOME="$E2E_WORK/user-home/.local/share")
}

# e2e_start_full_chart: runs the copy on the real clock with a full 91-day log (every slot of
# the 91 days ending today) and waits until the chart shows 0.gif's colour. Sets KUVRA_PID.
e2e_start_full_chart() {
  python3 "$E2E_LIB_DIR/../../scripts/measure/make_full_log.py" "$E2E_APP/Kuvra.log"
  (cd "$E2E_APP" && exec setsid ./kuvra) >"$E2E_WORK/kuvra-1.out" 2>&1 &
  KUVRA_PID=$!
  E2E_PIDS+=("$KUVRA_PID")
  e2e_wait 60 "the window" e2e_viewable 'Kuvra 1\.0'
  e2e_wait 90 "the chart to be drawn" e2e_window_has_colour 'Kuvra 1\.0' '#1F5FC8'
}

# The X window whose title is exactly $1 (first match), or nothing.
# e2e_first_window [SEARCH OPTIONS] TITLE: the first window of that exact title. The whole list
# is read before its first line is taken (a `| head -n1` would end xdotool by SIGPIPE as soon as
# two windows match, a failure under pipefail), and a search that a window going during the walk
# left empty is made again.
e2e_first_window() {
  local ids title=${*: -1}
  for _ in 1 2 3; do
    ids=$(xdotool search "${@:1:$#-1}" --name "^$title\$" 2>/dev/null || true)
    if [ -n "$ids" ]; then
      echo "${ids%%$'\n'*}"
      return 0
    fi
    sleep 0.1
  done
  return 1
}
e2e_window() { e2e_first_window "$1"; }
e2e_map_state() { xwininfo -id "$1" 2>/dev/null | awk '/Map State:/ {print $3}'; }
e2e_visible_window() { e2e_first_window --onlyvisible "$1"; }
e2e_viewable() { [ -n "$(e2e_visible_window "$1")" ]; }
# e2e_shown WINDOW: the window with this id is mapped and viewable. A single check of a window
# known by its id: a search by name walks every window, and one that goes during the walk (a box
# that just closed, its frame) can leave the search empty.
e2e_shown() { [ "$(e2e_map_state "$1")" = IsViewable ]; }
# e2e_window_count TITLE: how many windows have this exact title, the largest of three searches.
e2e_window_count() {
  local most=0 count
  for _ in 1 2 3; do
    count=$(xdotool search --name "^$1\$" 2>/dev/null | wc -l)
    ((count > most)) && most=$count
    sleep 0.1
  done
  echo "$most"
}
e2e_main_window() { e2e_window 'Kuvra 1\.0'; }
# e2e_minimised WINDOW: minimises WINDOW and is true once it is unmapped. Under e2e_wait it asks
# again until the window goes, as a person would a moment after the window came up.
e2e_minimised() {
  xdotool windowminimize "$1"
  sleep 0.5
  test "$(e2e_map_state "$1")" = IsUnMapped
}

# trayer's panel, which holds the embedded icons (scripts/virtual_desktop.sh).
e2e_tray_panel() { vd_tray_panel; }
# The program's icons inside the notification area (Qt names the icon window after the program).
e2e_tray_icons() {
  local panel
  panel=$(e2e_tray_panel) || return 0
  xwininfo -tree -id "$panel" | awk '/"kuvra": \("kuvra"/ {print $1}'
}
e2e_tray_icon_count() { e2e_tray_icons | grep -c . || true; }
e2e_has_tray_icon() { [ "$(e2e_tray_icon_count)" -ge 1 ]; }

# e2e_click_tray BUTTON: presses mouse button 1 (left) or 3 (right) on the program's icon.
e2e_click_tray() {
  local icon X Y WIDTH HEIGHT SCREEN WINDOW
  icon=$(e2e_tray_icons | head -n1)
  [ -n "$icon" ] || e2e_fail "no icon in the notification area"
  eval "$(xdotool getwindowgeometry --shell "$icon")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click "$1"
}

# e2e_key WINDOW_TITLE_REGEX KEY: gives the window the focus and types KEY into it.
e2e_key() {
  local id
  id=$(e2e_visible_window "$1")
  [ -n "$id" ] || e2e_fail "no window titled $1"
  xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true
  # Typed through XTEST into the focused window: Qt ignores synthetic (sent) key events.
  xdotool key "$2"
}

# e2e_answer_box BOX [KEY]: gives the box (a window id) the focus and, once it has it, types KEY
# (Return) into it, whatever held the focus before.
e2e_answer_box() {
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true
  e2e_wait 10 "the box to have the focus" bash -c "[ \"\$(xdotool getwindowfocus)\" = $1 ]"
  xdotool key "${2:-Return}"
}

# e2e_later_start_heard: the copy started last (KUVRA_PID, its output kuvra-<n>.out) says that a
# copy runs, has reached the running copy through its channel, and is ended.
e2e_later_start_heard() {
  local out=$E2E_WORK/kuvra-$E2E_RUNS.out
  e2e_wait 30 "the later start's line" grep -q 'already running on' "$out"
  grep -q "its window is brought to the front" "$out" ||
    e2e_fail "the later start did not reach the running copy: $(cat "$out")"
  e2e_stop_tree "$KUVRA_PID"
}

e2e_shot() {
  sleep "${2:-1}"
  import -window root "$E2E_SHOTS/$1.png"
  e2e_log "screenshot $E2E_SHOTS/$1.png"
}

e2e_file() { echo "$E2E_APP/$1"; }
e2e_log_has() { grep -q "$1" "$(e2e_file Kuvra.log)"; }

# e2e_refuse_records LOG / e2e_take_records LOG: the log stops taking appends, and takes them
# again. Root writes any file, so there a folder stands in the log's place (the log kept aside
# in E2E_WORK); an ordinary user's log is made read-only.
e2e_refuse_records() {
  if [ "$(id -u)" = 0 ]; then
    mv "$1" "$E2E_WORK/Kuvra.log.kept"
    mkdir "$1"
  else
    chmod a-w "$1"
  fi
}
e2e_take_records() {
  if [ "$(id -u)" = 0 ]; then
    rmdir "$1"
    mv "$E2E_WORK/Kuvra.log.kept" "$1"
  else
    chmod u+w "$1"
  fi
}

# e2e_window_has_colour TITLE_REGEX HEX: the window's own pixels show that colour somewhere.
e2e_window_has_colour() {
  local id
  id=$(e2e_visible_window "$1")
  [ -n "$id" ] || return 1
  # The histogram is read whole: "grep -q" leaving early would fail the pipe (pipefail).
  local colours
  colours=$(import -window "$id" png:- 2>/dev/null | convert png:- -format %c histogram:info:-) ||
    return 1
  grep -qi "$2" <<<"$colours"
}
# e2e_rows_have_colour TITLE COLOUR: the same below the chart pane's legend and hour ruler
# (whose swatches are the state pictures): from the pane's top in the window, 24 px, and the
# 29 px of the legend and ruler on.
e2e_rows_have_colour() {
  local id colours
  id=$(e2e_visible_window "$1")
  [ -n "$id" ] || return 1
  colours=$(import -window "$id" png:- 2>/dev/null |
    convert png:- -crop +0+53 +repage -format %c histogram:info:-) || return 1
  grep -qi "$2" <<<"$colours"
}

# e2e_click_in TITLE_REGEX X Y: a left click at (X, Y) pixels inside the window.
e2e_click_in() {
  local id x y
  id=$(e2e_visible_window "$1")
  [ -n "$id" ] || e2e_fail "no window titled $1"
  # xwininfo, not xdotool: xdotool counts the window manager's frame twice.
  x=$(xwininfo -id "$id" | awk '/Absolute upper-left X:/ {print $4}')
  y=$(xwininfo -id "$id" | awk '/Absolute upper-left Y:/ {print $4}')
  xdotool mousemove $((x + $2)) $((y + $3)) click 1
}

# e2e_need COMMAND...: the desktop components that a test runs against. A missing one skips
# the test on a developer's machine and fails it in CI, where skipping is not passing.
e2e_need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || e2e_skip "$tool is not installed (see scripts/packages.txt)"
  done
}

# e2e_spawn NAME CMD...: starts a desktop component in a process group of its own, its output in
# NAME.out of the work folder; it ends with the desktop.
e2e_spawn() {
  local name=$1
  shift
  vd_spawn "$E2E_WORK/$name.out" "$@"
}

# The clock of the programs started by e2e_start_kuvra_on_clock is a file of an offset from the
# real clock, which libfaketime reads at most once a second (FAKETIME_CACHE_DURATION=1). A move
# behind the kernel's back is not seen by the program's alarm, so the move is told as a resume
# is: logind's PrepareForSleep true, the move, a wait until libfaketime has read the file, and
# PrepareForSleep false, at which the program arms its alarm anew for the clock as it reads then.
E2E_CLOCK_PIDS=()
E2E_CLOCK_READ_S=2
# E2E_CLOCK_TELL: the name of a function that tells the move to the programs that are not on the
# logind path (the Windows program under wine); called once libfaketime has read the moved file.
E2E_CLOCK_TELL=

# e2e_clock_offset OFFSET: writes the clock's offset in seconds, untold.
e2e_clock_offset() {
  printf '%+d\n' "$1" >"$E2E_WORK/clock.new"
  mv "$E2E_WORK/clock.new" "$E2E_WORK/clock"
}

# e2e_clock_told OFFSET: the same, told to every program that runs on the clock.
e2e_clock_told() {
  local pid running=0
  for pid in "${E2E_CLOCK_PIDS[@]}"; do e2e_alive "$pid" && running=1; done
  if [ "$running" = 0 ] && [ -z "$E2E_CLOCK_TELL" ]; then
    e2e_clock_offset "$1"
    return 0
  fi
  if [ "$running" = 1 ]; then
    [ "$E2E_LOGIND" = 1 ] || e2e_fail "the clock is moved with no logind stand-in to tell it"
    e2e_logind PrepareForSleep true
  fi
  e2e_clock_offset "$1"
  sleep "$E2E_CLOCK_READ_S"
  [ "$running" = 0 ] || e2e_logind PrepareForSleep false
  [ -z "$E2E_CLOCK_TELL" ] || "$E2E_CLOCK_TELL"
}

# e2e_set_clock "YYYY-MM-DD hh:mm:ss": sets the clock of the programs started by
# e2e_start_kuvra_on_clock to that time, told; from there it runs on with the real one.
e2e_set_clock() {
  e2e_clock_told $(($(date -d "$1" +%s) - $(date +%s)))
}

# e2e_move_clock SECONDS: moves that clock by SECONDS (negative: back) from where it stands
# now, told.
e2e_move_clock() {
  e2e_clock_told $(($(cat "$E2E_WORK/clock") + $1))
}

# e2e_move_clock_untold SECONDS: the same with nothing said, as a library that fakes the time
# does: the program finds the move only when its alarm rings at the instant it was armed for.
e2e_move_clock_untold() {
  e2e_clock_offset $(($(cat "$E2E_WORK/clock") + $1))
}

# e2e_clock_now: that clock's reading now, in seconds since 1970 with a fraction.
e2e_clock_now() { echo "$(date +%s.%N) $(cat "$E2E_WORK/clock")" | awk '{printf "%.3f\n", $1 + $2}'; }

# e2e_wait_for_clock "YYYY-MM-DD hh:mm:ss.s": returns once that clock has reached that time.
e2e_wait_for_clock() {
  local target
  target=$(date -d "$1" +%s.%N)
  while awk -v now="$(e2e_clock_now)" -v t="$target" 'BEGIN {exit !(now < t)}'; do sleep 0.05; done
}

# e2e_start_kuvra_on_clock "YYYY-MM-DD hh:mm:ss" [-u VAR...] [VAR=VALUE...]: e2e_start_kuvra on
# a clock that e2e_set_clock moves while the program runs, with more environment for the
# program; the logind stand-in that is told the moves is started first, unless the test has
# started it. Sets KUVRA_PID.
e2e_start_kuvra_on_clock() {
  if [ "$E2E_LOGIND" = 0 ]; then
    [ -n "${E2E_LOGIND_STAND_IN:-}" ] ||
      e2e_fail "E2E_LOGIND_STAND_IN does not name the logind stand-in (tests/kuvra-logind-stand-in)"
    e2e_start_logind "$E2E_LOGIND_STAND_IN"
  fi
  e2e_clock_offset $(($(date -d "$1" +%s) - $(date +%s)))
  shift
  E2E_RUNS=$((E2E_RUNS + 1))
  (cd "$E2E_APP" &&
    exec setsid env "$@" FAKETIME_TIMESTAMP_FILE="$E2E_WORK/clock" FAKETIME_CACHE_DURATION=1 \
      FAKETIME_DONT_FAKE_MONOTONIC=1 LD_PRELOAD="$E2E_FAKETIME_LIB" ./kuvra) \
    >"$E2E_WORK/kuvra-$E2E_RUNS.out" 2>&1 &
  KUVRA_PID=$!
  E2E_PIDS+=("$KUVRA_PID")
  E2E_CLOCK_PIDS+=("$KUVRA_PID")
}

# e2e_record_of KEY: the state digit recorded under the 12-digit slot KEY, or nothing.
e2e_record_of() { tr -d '\r' <"$(e2e_file Kuvra.log)" 2>/dev/null | awk -v k="$1" 'substr($0, 1, 12) == k {print substr($0, 13)}'; }
e2e_has_record() { [ -n "$(e2e_record_of "$1")" ]; }

# A move meant to land before a due second lands this many seconds ahead of it: room for the
# told move's wait and the program's arming before that second.
E2E_CLOCK_LEAD_S=6

# e2e_clock_before "YYYY-MM-DD hh:mm": moves the clock, told, to E2E_CLOCK_LEAD_S before that
# slot's due second, unless it stands there or later already (then it is left as it runs: a
# move back could cross the due second again).
e2e_clock_before() {
  local target
  target=$(($(date -d "$1" +%s) - E2E_CLOCK_LEAD_S))
  awk -v now="$(e2e_clock_now)" -v t="$target" 'BEGIN {exit !(now < t)}' || return 0
  e2e_set_clock "$(date -d "@$target" '+%Y-%m-%d %H:%M:%S')"
}

# e2e_expect_record "YYYY-MM-DD hh:mm" STATE: moves the clock to just before that slot's due
# second and waits for its record, which must be STATE.
e2e_expect_record() {
  local key
  key=$(date -d "$1" +%Y%m%d%H%M)
  e2e_clock_before "$1"
  e2e_wait $((E2E_CLOCK_LEAD_S + 15)) "the record of $1" e2e_has_record "$key"
  [ "$(e2e_record_of "$key")" = "$2" ] ||
    e2e_fail "$1 was recorded as '$(e2e_record_of "$key")', not '$2'"
  e2e_log "$1 recorded as $2"
}

# e2e_child_pid PARENT NAME: the pid of PARENT's child process called NAME, or nothing.
e2e_child_pid() { pgrep -P "$1" -x "$2" | head -n1; }

# e2e_start_weston [ARGS...]: weston as a nested compositor in a window of the test's X server,
# with the Wayland socket E2E_WAYLAND_SOCKET (more weston arguments, such as --xwayland, follow).
# weston 10 starts XWayland with no authority ("Xwayland :N -rootless -listen FD -listen FD -wm FD
# -terminate"), which would let every local user in; it has no option for one, but its
# [xwayland] path may name another program: a wrapper that adds -auth with the test's own
# authority file. Its entry holds for every display number (vd_new_authority), so the program
# and the tools reach XWayland with the XAUTHORITY they have for the test's X server.
e2e_start_weston() {
  E2E_WAYLAND_SOCKET=kuvra-wl-$$
  local xwayland
  xwayland=$(command -v Xwayland || echo /usr/bin/Xwayland)
  printf '#!/bin/sh\nexec %q "$@" -auth %q\n' "$xwayland" "$XAUTHORITY" >"$E2E_WORK/xwayland-auth"
  chmod 755 "$E2E_WORK/xwayland-auth"
  printf '[xwayland]\npath=%s\n' "$E2E_WORK/xwayland-auth" >"$E2E_WORK/weston.ini"
  e2e_spawn weston-stdout weston --config="$E2E_WORK/weston.ini" --backend=x11-backend.so \
    --width=1100 --height=740 --socket="$E2E_WAYLAND_SOCKET" --log="$E2E_WORK/weston.out" "$@"
  if ! (e2e_wait 30 "weston's socket" test -S "$XDG_RUNTIME_DIR/$E2E_WAYLAND_SOCKET"); then
    cat "$E2E_WORK/weston-stdout.out" "$E2E_WORK/weston.out" >&2 || true
    e2e_fail "weston did not start"
  fi
}

# The display of weston's XWayland server, once weston has said it listens.
e2e_xwayland_display() { sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$E2E_WORK/weston.out" | head -n1; }
e2e_xwayland_known() { [ -n "$(e2e_xwayland_display)" ]; }

# e2e_start_weston_xwayland: weston with XWayland, and E2E_XWAYLAND_DISPLAY its display. weston
# 10 has, rarely here, announced no XWayland display at all (its log stops before it picks one);
# such a compositor is ended and started once more, and its log is shown.
e2e_start_weston_xwayland() {
  e2e_start_weston --xwayland
  if ! e2e_wait_quietly 30 e2e_xwayland_known; then
    e2e_log "weston announced no XWayland display; its log, the display locks and sockets:"
    cat "$E2E_WORK/weston-stdout.out" "$E2E_WORK/weston.out" >&2 || true
    ls -la /tmp/.X11-unix/ /tmp/.X*-lock >&2 2>/dev/null || true
    vd_end "$VD_PID"
    e2e_start_weston --xwayland
    e2e_wait 30 "weston's XWayland display" e2e_xwayland_known
  fi
  E2E_XWAYLAND_DISPLAY=$(e2e_xwayland_display)
}

# e2e_window_pids_shown PID: the top-level X windows of process PID that are on the screen.
e2e_window_pids_shown() {
  local w
  for w in $(xwininfo -root -children | awk '$1 ~ /^0x/ {print $1}'); do
    [ "$(xprop -id "$w" _NET_WM_PID 2>/dev/null | awk '{print $3}')" = "$1" ] || continue
    [ "$(e2e_map_state "$w")" = IsUnMapped ] || echo "$w"
  done
}

# The window manager has taken the screen (openbox starts beside the desktop's other parts).
e2e_wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# xfce4-panel's status tray as the StatusNotifierItem watcher and host, for a test that set
# VD_TRAY=0 E2E_BUS=activation before sourcing this file (the panel is the tray; xfconfd is
# started by the bus). e2e_start_xfce_panel starts one panel along the bottom edge holding only
# the status tray and sets E2E_PANEL_ICON_X and E2E_PANEL_ICON_Y, where the first item sits.
e2e_sni_watcher() {
  dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher "string:$1"
}
e2e_sni_host_registered() { e2e_sni_watcher IsStatusNotifierHostRegistered | grep -q 'boolean true'; }
# The registered items as "service/path" (Qt registers the program's under its unique bus name).
e2e_sni_items() { e2e_sni_watcher RegisteredStatusNotifierItems | sed -n 's/^ *string "\(.*\)"$/\1/p'; }
e2e_sni_item_registered() { [ -n "$(e2e_sni_items)" ]; }
# e2e_sni_tooltip ITEM: the item's ToolTip property as dbus-send prints it.
e2e_sni_tooltip() {
  dbus-send --session --print-reply --dest="${1%%/*}" "/${1#*/}" \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierItem string:ToolTip
}
e2e_panel_window() {
  local w
  for w in $(xdotool search --class xfce4-panel 2>/dev/null); do
    [ "$(e2e_map_state "$w")" = IsViewable ] && { echo "$w"; return 0; }
  done
  return 1
}
e2e_start_xfce_panel() {
  e2e_need xfce4-panel dbus-send
  local channel=$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml
  mkdir -p "$channel"
  cat >"$channel/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=8;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
XML
  # A panel mapped before the window manager runs can stay unmapped.
  e2e_wait 30 "the window manager" e2e_wm_running
  e2e_spawn xfce4-panel xfce4-panel
  e2e_wait 30 "xfce4-panel's status tray on the bus" e2e_sni_host_registered
  if ! e2e_wait_quietly 30 e2e_panel_window; then
    # On display :0 the first panel here stays off the screen (its window exists, never viewable;
    # the cause is not found); a second start shows it. Once more, saying what it printed.
    e2e_log "xfce4-panel is not on the screen after 30 s: $(tail -n 5 "$E2E_WORK/xfce4-panel.out" | tr '\n' ' ')"
    vd_end "$VD_PID"
    e2e_spawn xfce4-panel xfce4-panel
    e2e_wait 30 "xfce4-panel's status tray on the bus" e2e_sni_host_registered
    e2e_wait 30 "xfce4-panel on the screen" e2e_panel_window
  fi
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$(e2e_panel_window)")"
  E2E_PANEL_ICON_X=$((X + HEIGHT / 2)) E2E_PANEL_ICON_Y=$((Y + HEIGHT / 2))
}
