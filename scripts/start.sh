#!/usr/bin/env bash
# Starts a desktop program: on the current display, or, when there is none, on a virtual one
# (scripts/virtual_desktop.sh: Xvfb, openbox, trayer, a session bus of its own) that lives as
# long as the program does, and says how to look at it. Ctrl-C ends the program, the display and
# everything started with them.
# Usage: scripts/start.sh BINARY [arguments...]
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 BINARY [arguments...]" >&2
  exit 2
fi
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi

source "$(dirname "$0")/virtual_desktop.sh"
echo "start: no display (DISPLAY is empty): starting $1 on a virtual display (Xvfb, openbox, trayer)" >&2
trap vd_stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
vd_start

host=$(hostname -f 2>/dev/null || hostname)
{
  echo "start: virtual display $DISPLAY. To look at the window:"
  # The display lets in only clients with its cookie, in a file of this user's alone.
  echo "  a screenshot:  DISPLAY=$DISPLAY XAUTHORITY=$(printf %q "$XAUTHORITY") import -window root kuvra.png"
  if vd_start_vnc; then
    echo "  VNC: a server on 127.0.0.1:$VD_VNC_PORT (this machine only), password $VD_VNC_PASSWORD."
    echo "       From your own machine: ssh -N -L $VD_VNC_PORT:127.0.0.1:$VD_VNC_PORT $(id -un)@$host"
    echo "       then point a VNC viewer at localhost:$VD_VNC_PORT"
  elif command -v x11vnc >/dev/null; then
    echo "  VNC: x11vnc did not start: $(tail -n 3 "$VD_WORK/x11vnc.out" 2>/dev/null | tr '\n' ' ')"
  else
    echo "  VNC: install x11vnc (apt-get install x11vnc) to watch it through an SSH tunnel"
  fi
  echo "start: Ctrl-C ends the program and the virtual display"
} >&2

vd_spawn - "$@"
program=$VD_PID
status=0
wait "$program" || status=$?
exit "$status"
