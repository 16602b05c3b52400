# shellcheck shell=bash
# A virtual desktop for running and testing the program without a screen: an Xvfb server on a
# display number it picks free itself, the openbox window manager, a trayer notification area
# and a session bus of its own. Sourced by bash scripts; every process started through it runs
# in a process group of its own and ends with vd_stop, children and bus-started services too.
#
#   vd_start             starts the desktop; exports DISPLAY, XAUTHORITY (the server's cookie)
#                        and DBUS_SESSION_BUS_ADDRESS
#   vd_spawn OUT CMD...  starts CMD (output to the file OUT, "-" for this script's own) in a
#                        process group of its own that vd_stop ends; sets VD_PID
#   vd_stop              ends every process started through vd_start and vd_spawn, newest first
#   vd_env               prints the desktop's environment as NAME=VALUE lines (for env -i)
#   vd_start_vnc         serves the display over VNC on loopback only (x11vnc), with a password;
#                        sets VD_VNC_PORT and VD_VNC_PASSWORD
#   vd_copy_authority USER FOLDER
#                        a copy of the cookie for another user, readable by it alone; prints its path
#
# Read by vd_start:
#   VD_WORK        folder for the server's, window manager's and tray's output (default: a new
#                  one, removed by vd_stop)
#   VD_SCREEN      the screen (default 1280x800x24)
#   VD_XVFB_ARGS   more server arguments, e.g. "-extension MIT-SCREEN-SAVER"
#   VD_BUS         private: a bus that starts no services on demand (default);
#                  activation: a bus that starts services from the standard folders;
#                  none: an address that nobody answers, so that no library starts a bus itself
#   VD_TRAY        1: trayer (default); 0: no notification area
# The X server lets in only the clients that show its cookie: without one, any local user could
# read the screen and type into it (XTEST). The cookie is in VD_WORK/Xauthority (mode 0600).
# Services that desktop libraries start on their own (the accessibility bus, the virtual file
# system daemons, the portals) are switched off through their variables.

VD_PIDS=()
VD_OWN_WORK=0

vd_log() { echo "virtual desktop: $*" >&2; }

# Given an empty word after -id, xwininfo asks for a click on the window and waits for ever,
# holding the pointer: a window that a check did not find must fail the check instead. Every
# script that sources this file gets this xwininfo.
xwininfo() {
  local word previous=
  for word; do
    if [ "$previous" = -id ] && [ -z "$word" ]; then
      echo "xwininfo: no window id" >&2
      return 1
    fi
    previous=$word
  done
  command xwininfo "$@"
}

# Processes of the group $1 that still run (zombies are already over).
vd_group_alive() {
  ps -e -o pgid=,stat= 2>/dev/null | awk -v g="$1" '$1 == g && $2 !~ /^Z/ {found = 1} END {exit !found}'
}
vd_running() {
  vd_group_alive "$1" && return 0
  [ -r "/proc/$1/stat" ] && ! grep -qE '^[0-9]+ \(.*\) Z' "/proc/$1/stat" 2>/dev/null
}

# vd_descendants PID...: the processes under them (not themselves).
vd_descendants() {
  ps -e -o pid=,ppid= | awk -v roots="$*" '
    BEGIN {n = split(roots, r, " "); for (i = 1; i <= n; i++) want[r[i]] = 1}
    {parent[$1] = $2; pids[NR] = $1}
    END {
      for (changed = 1; changed;) {
        changed = 0
        for (i = 1; i <= NR; i++) {
          p = pids[i]
          if (!(p in want) && (parent[p] in want)) {want[p] = 1; print p; changed = 1}
        }
      }
    }'
}

# vd_parent_of PID: the pid of PID's parent, or nothing once PID is gone. The name in
# /proc/PID/stat may hold spaces and brackets; the fields after its last ")" do not.
vd_parent_of() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  stat=${stat##*) }
  echo "${stat#* }" | cut -d' ' -f1
}

# vd_end PID...: ends each process group (or lone process) and every process under it, TERM
# first, KILL after 5 s. The processes under it are found first: once their parent has ended,
# nothing leads to them any more.
vd_end() {
  local pid deadline=$((SECONDS + 5)) under
  # Only processes still this shell's own children: the pid of one that ended and was reaped can
  # be given to a process of another test's (pids wrap within minutes on a busy machine), whose
  # group and children would be ended here.
  local own=() parent
  for pid; do
    parent=$(vd_parent_of "$pid")
    [ "$parent" = "$$" ] || [ "$parent" = "$BASHPID" ] && own+=("$pid")
  done
  ((${#own[@]})) || return 0
  set -- "${own[@]}"
  under=$(vd_descendants "$@")
  for pid; do
    kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
  done
  # shellcheck disable=SC2086
  [ -z "$under" ] || kill -TERM $under 2>/dev/null || true
  for pid in "$@" $under; do
    while vd_running "$pid" && ((SECONDS < deadline)); do sleep 0.1; done
  done
  for pid; do
    kill -KILL -- "-$pid" 2>/dev/null || kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  # shellcheck disable=SC2086
  [ -z "$under" ] || kill -KILL $under 2>/dev/null || true
}

# vd_clear_display NUMBER SERVER_PID: once that server is gone, takes away the socket file it left
# (a server that was killed leaves it; with -displayfd it makes no lock file). Another user's
# server could not take the number while the file stays in /tmp, whose sticky bit keeps it from
# being removed by anyone but its owner: weston's XWayland then fails at that number and ends.
# Only a file of this user's, with no server listening on it, is taken away.
vd_clear_display() {
  local socket=/tmp/.X11-unix/X$1
  kill -0 "$2" 2>/dev/null && return 0
  if [ -S "$socket" ] && [ -O "$socket" ] && [ -r /proc/net/unix ] &&
    ! awk -v f="$socket" '$8 == f && $4 == "00010000" {found = 1} END {exit !found}' /proc/net/unix; then
    rm -f "$socket"
  fi
}

vd_stop() {
  local i
  for ((i = ${#VD_PIDS[@]} - 1; i >= 0; i--)); do vd_end "${VD_PIDS[i]}"; done
  # The server is the desktop's first process.
  [ -n "${VD_DISPLAY:-}" ] && ((${#VD_PIDS[@]})) && vd_clear_display "${VD_DISPLAY#:}" "${VD_PIDS[0]}"
  VD_PIDS=()
  if [ "$VD_OWN_WORK" = 1 ] && [ -n "${VD_WORK:-}" ]; then
    rm -rf "$VD_WORK"
    VD_OWN_WORK=0
  fi
}

# vd_spawn OUT CMD...: setsid makes the background job a group leader without forking, so
# VD_PID is CMD's own pid and the group's id.
vd_spawn() {
  local out=$1
  shift
  if [ "$out" = - ]; then
    setsid "$@" &
  else
    setsid "$@" >"$out" 2>&1 &
  fi
  VD_PID=$!
  VD_PIDS+=("$VD_PID")
}

vd_wait() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    if ((SECONDS >= deadline)); then
      vd_log "timed out after ${seconds}s waiting for $what"
      return 1
    fi
    sleep 0.1
  done
}

vd_start_tray() {
  vd_spawn "$VD_WORK/trayer.out" trayer --edge bottom --align right --widthtype request --height 24 \
    --SetDockType true --transparent false
  VD_TRAY_PID=$VD_PID
}

# vd_owns_display PID NUMBER: every socket that listens under the display's names (the abstract
# one and the file) is process PID's. Where the system does not list its sockets, nothing is
# checked.
vd_owns_display() {
  local inode
  [ -r /proc/net/unix ] || return 0
  for inode in $(awk -v a="@/tmp/.X11-unix/X$2" -v f="/tmp/.X11-unix/X$2" \
    '($8 == a || $8 == f) && $4 == "00010000" {print $7}' /proc/net/unix); do
    find "/proc/$1/fd" -lname "socket:\\[$inode\\]" 2>/dev/null | grep -q . || return 1
  done
}

# vd_new_authority FILE: a new cookie (16 random bytes) in a new authority file FILE that its
# owner alone may read. Its one entry is of the family "any address" (FamilyWild) and has no
# display number, so clients take it for every display: the file is complete before the server
# has picked its number (-displayfd). The server takes every cookie in its file, whatever display
# it is listed under, so the same file serves the server and its clients.
vd_new_authority() {
  local file=$1 cookie
  cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  [[ $cookie =~ ^[0-9a-f]{32}$ ]] || { vd_log "no cookie could be read from /dev/urandom"; return 1; }
  rm -f "$file"
  # xauth's list format: the family (ffff), the address and the display number (both empty), the
  # protocol's name "MIT-MAGIC-COOKIE-1" and the cookie, each after its length, all in hex. The
  # file is made first, empty, or xauth says that it does not exist.
  local entry="ffff 0000  0000  0012 4d49542d4d414749432d434f4f4b49452d31 0010 $cookie"
  (umask 077 && : >"$file" && printf '%s\n' "$entry" | xauth -q -f "$file" nmerge -) ||
    { vd_log "xauth could not write $file"; return 1; }
}

# vd_copy_authority USER FOLDER: a copy of the desktop's cookie for a program run as USER, in
# FOLDER (the user's own home or runtime folder), readable by USER alone; prints its path, for
# that program's XAUTHORITY. Another user cannot read the desktop's own file.
vd_copy_authority() {
  local user=$1 copy=$2/Xauthority
  rm -f "$copy"
  (umask 077 && cp "$VD_XAUTHORITY" "$copy") &&
    chown "$user:$(id -g "$user")" "$copy" || { vd_log "no copy of the cookie for $user in $2"; return 1; }
  echo "$copy"
}

# vd_tray_panel: the window of trayer's panel, which holds the embedded icons, or nothing. The
# tree is read whole before it is searched: "xwininfo | grep -q" under pipefail fails once the
# tree is longer than one write of xwininfo's (4 KiB, as soon as openbox and trayer have made
# their windows) and grep has left after the match before xwininfo's next write, which then dies
# of SIGPIPE; on a loaded machine that was nearly every time, and the tray seemed never to come.
# A walk that a window leaving during it broke is made again.
vd_tray_panel() {
  local tree _
  for _ in 1 2 3 4 5; do
    tree=$(xwininfo -root -tree 2>/dev/null) && break
    sleep 0.1
  done
  awk '/"panel": \("panel" "trayer"\)/ {print $1; found = 1; exit} END {exit !found}' <<<"$tree"
}
vd_tray_up() { vd_tray_panel >/dev/null; }

vd_start() {
  local tool
  for tool in Xvfb xauth openbox xwininfo setsid flock; do
    command -v "$tool" >/dev/null || { vd_log "$tool is not installed (see scripts/packages.txt)"; return 1; }
  done
  if [ -z "${VD_WORK:-}" ]; then
    VD_WORK=$(mktemp -d "${TMPDIR:-/tmp}/kuvra-desktop.XXXXXX")
    VD_OWN_WORK=1
  fi
  mkdir -p "$VD_WORK"
  export NO_AT_BRIDGE=1 GTK_USE_PORTAL=0 GIO_USE_VFS=local GVFS_DISABLE_FUSE=1
  unset WAYLAND_DISPLAY SESSION_MANAGER

  # The server's cookie, in a file of the desktop's own; every program started from here finds it
  # through XAUTHORITY, which replaces the caller's (that holds no cookie of this server's).
  VD_XAUTHORITY=$VD_WORK/Xauthority
  vd_new_authority "$VD_XAUTHORITY" || return 1
  export XAUTHORITY=$VD_XAUTHORITY

  # Two servers starting at the same moment can both take a display number whose lock file the
  # other has created but not yet filled in: one start at a time on the machine. The lock file is
  # opened for reading, so that any user can take the lock whoever created the file.
  local lockfile=/tmp/kuvra-display.lock lock
  [ -e "$lockfile" ] || (umask 0 && : >>"$lockfile") 2>/dev/null || true
  exec {lock}<"$lockfile"
  if ! flock -w 120 "$lock"; then
    exec {lock}<&-
    vd_log "another start held the display lock for two minutes"
    return 1
  fi
  rm -f "$VD_WORK/display"
  # -noreset: by default the server starts anew whenever its last client leaves, and a client
  # that connects in that moment is turned away. A check of the desktop (xwininfo) that comes and
  # goes before openbox has connected made openbox fail to open the display on a loaded machine.
  # shellcheck disable=SC2086
  setsid Xvfb -displayfd 3 -auth "$VD_XAUTHORITY" -noreset -screen 0 "${VD_SCREEN:-1280x800x24}" \
    -nolisten tcp ${VD_XVFB_ARGS:-} \
    3>"$VD_WORK/display" >"$VD_WORK/xvfb.out" 2>&1 {lock}<&- &
  VD_PIDS+=($!)
  if ! vd_wait 10 "Xvfb to start" test -s "$VD_WORK/display"; then
    exec {lock}<&-
    cat "$VD_WORK/xvfb.out" >&2
    return 1
  fi
  exec {lock}<&-
  VD_DISPLAY=":$(head -n1 "$VD_WORK/display")"
  export DISPLAY=$VD_DISPLAY
  # A server started beside this lock (one of the machine's, a script of another checkout) can
  # take the same number in the same moment: a server started with -displayfd uses no lock
  # file, and each replaces the other's socket file. Then two desktops share one screen and one
  # test's clicks and keys land in the other's windows. Clients reach the server that listens on
  # the abstract socket of the number: it must be the one started here.
  if ! vd_owns_display "${VD_PIDS[-1]}" "${VD_DISPLAY#:}"; then
    vd_log "display $VD_DISPLAY is answered by another server than the one started here"
    return 1
  fi

  local bus=${VD_BUS:-private}
  case $bus in
    none)
      # Unset, libdbus and GIO would start a bus of their own through dbus-launch.
      export DBUS_SESSION_BUS_ADDRESS="unix:path=$VD_WORK/no-bus"
      ;;
    private | activation)
      command -v dbus-daemon >/dev/null || { vd_log "dbus-daemon is not installed"; return 1; }
      local config=$VD_WORK/bus.conf
      {
        echo '<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"'
        echo ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">'
        echo '<busconfig>'
        echo '  <type>session</type>'
        echo '  <keep_umask/>'
        echo "  <listen>unix:dir=$VD_WORK</listen>"
        echo '  <auth>EXTERNAL</auth>'
        [ "$bus" = activation ] && echo '  <standard_session_servicedirs/>'
        echo '  <policy context="default">'
        echo '    <allow send_destination="*" eavesdrop="true"/>'
        echo '    <allow eavesdrop="true"/>'
        echo '    <allow own="*"/>'
        echo '  </policy>'
        echo '</busconfig>'
      } >"$config"
      rm -f "$VD_WORK/bus"
      setsid dbus-daemon --config-file="$config" --nofork --nopidfile --print-address=4 \
        4>"$VD_WORK/bus" >"$VD_WORK/bus.out" 2>&1 &
      VD_PIDS+=($!)
      vd_wait 10 "the session bus" test -s "$VD_WORK/bus" || { cat "$VD_WORK/bus.out" >&2; return 1; }
      DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$VD_WORK/bus")
      export DBUS_SESSION_BUS_ADDRESS
      ;;
    *)
      vd_log "VD_BUS=$bus: expected private, activation or none"
      return 1
      ;;
  esac

  vd_spawn "$VD_WORK/openbox.out" openbox
  if [ "${VD_TRAY:-1}" = 1 ]; then
    command -v trayer >/dev/null || { vd_log "trayer is not installed (see scripts/packages.txt)"; return 1; }
    vd_start_tray
    if ! vd_wait 20 "the notification area" vd_tray_up; then
      # Not seen since the check reads the tree whole (vd_tray_panel). Should the tray not appear,
      # say what the desktop printed, and give the tray one more start on the same server, which
      # is still there if xwininfo answers.
      vd_log "trayer: $(tail -n 5 "$VD_WORK/trayer.out" 2>/dev/null | tr '\n' ' ')"
      vd_log "openbox: $(tail -n 5 "$VD_WORK/openbox.out" 2>/dev/null | tr '\n' ' ')"
      xwininfo -root >/dev/null 2>&1 || { vd_log "the X server $DISPLAY no longer answers"; return 1; }
      vd_end "$VD_TRAY_PID"
      vd_log "starting the notification area once more"
      vd_start_tray
      vd_wait 30 "the notification area" vd_tray_up || return 1
    fi
  fi
}

vd_env() {
  local name
  for name in DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS NO_AT_BRIDGE GTK_USE_PORTAL GIO_USE_VFS \
    GVFS_DISABLE_FUSE; do
    [ -n "${!name:-}" ] && echo "$name=${!name}"
  done
  return 0
}

# x11vnc on 127.0.0.1 only, at the first free port from 5900 on; VD_VNC_PORT is that port. It
# reaches the display with the desktop's cookie, and asks its viewers for a new password,
# VD_VNC_PASSWORD: without one any local user could reach the screen through it.
vd_start_vnc() {
  command -v x11vnc >/dev/null || return 1
  # VNC takes 8 characters of a password. In a file, not on the command line, where ps shows it.
  VD_VNC_PASSWORD=$(od -An -N4 -tx1 /dev/urandom | tr -d ' \n')
  (umask 077 && printf '%s\n' "$VD_VNC_PASSWORD" >"$VD_WORK/vnc-password") ||
    { vd_log "no password file for x11vnc"; return 1; }
  vd_spawn "$VD_WORK/x11vnc.out" x11vnc -display "$DISPLAY" -auth "$VD_XAUTHORITY" -localhost \
    -noipv6 -autoport 5900 -forever -shared -passwdfile "$VD_WORK/vnc-password" -quiet
  vd_vnc_port_known() { grep -q '^PORT=' "$VD_WORK/x11vnc.out"; }
  vd_wait 15 "the VNC server" vd_vnc_port_known || return 1
  VD_VNC_PORT=$(sed -n 's/^PORT=//p' "$VD_WORK/x11vnc.out" | head -n1)
}
