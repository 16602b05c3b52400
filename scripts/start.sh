#!/usr/bin/env bash
# Starts a desktop program: on the current display, or, when there is none, on a virtual one
# (Xvfb with the openbox window manager and a trayer notification area) that lives as long as
# the program does.
# Usage: scripts/start.sh BINARY [arguments...]
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 BINARY [arguments...]" >&2
  exit 2
fi
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi

echo "start: no display (DISPLAY is empty): starting $1 on a virtual display (Xvfb, openbox, trayer)" >&2
work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[i]}
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display itself and writes its number to the descriptor.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.err" &
pids+=($!)
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "start: Xvfb did not start:" >&2
  cat "$work/xvfb.err" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
echo "start: virtual display $DISPLAY" >&2

openbox >/dev/null 2>&1 &
pids+=($!)
trayer --edge bottom --align right --widthtype request --height 24 --SetDockType true \
       --transparent false >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

"$@" &
program=$!
pids+=("$program")
status=0
wait "$program" || status=$?
exit "$status"
