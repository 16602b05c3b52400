#!/usr/bin/env bash
# The chart's still is the helper's own rendering of its chart view, not the screen: with a
# window of another colour lying over the chart view on the screen (unmanaged and above it, as a
# notification is: the helper's own empty strip view in magenta), the still kuvra-pane hands
# over after "drawn chart" holds the chart's pixels and none of that window's. kuvra-pane is
# driven alone over its channel (pane_driver.py plays the window program), as the superuser
# (the engine's sandbox off) and as an ordinary user (the sandbox on).
# Usage: chart_still.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin chart_still "$1" "$2"
here=$(cd "$(dirname "$0")" && pwd)

chmod 711 "$E2E_WORK"
# A page that fills the view: 0.gif's blue on white.
printf '<html><body style="margin:0;background:#FFFFFF"><img src=0.gif width=200 height=120>'\
'</body></html>\r\n' >"$(e2e_file Kuvra.html)"
chmod -R a+rX "$E2E_APP"

# still_colours OUT: the colours of the last still in the helper's messages OUT, one
# "RRGGBB COUNT" a line, and its size first.
still_colours() {
  python3 - "$1" <<'PY'
import collections, sys
data = open(sys.argv[1], "rb").read()
at, still = 0, None
while True:
    end = data.find(b"\n", at)
    if end < 0:
        break
    words = data[at:end].split()
    at = end + 1
    if len(words) == 5 and words[0] == b"still" and words[1] == b"chart":
        w, h, n = int(words[2]), int(words[3]), int(words[4])
        if len(data) < at + n:
            break
        still, at = (w, h, data[at:at + n]), at + n
if still:
    w, h, pixels = still
    print(f"size {w}x{h}")
    counts = collections.Counter(pixels[i:i + 4] for i in range(0, len(pixels), 4))
    for bgra, count in counts.most_common():
        print(f"{bgra[2]:02X}{bgra[1]:02X}{bgra[0]:02X} {count}")
PY
}

runs=("$(id -un)")
[ "$(id -u)" -ne 0 ] || runs+=(nobody)
for who in "${runs[@]}"; do
  as=()
  home=$E2E_WORK/home-$who
  mkdir -p "$home/run"
  chmod 700 "$home/run"
  if [ "$who" != "$(id -un)" ]; then
    chown -R 65534:65534 "$home"
    # The display's cookie, in a copy that user can read.
    as=(setpriv --reuid=65534 --regid=65534 --clear-groups --
      env XAUTHORITY="$(vd_copy_authority 65534 "$home/run")")
  fi
  mkfifo "$E2E_WORK/$who.in"
  python3 "$here/pane_driver.py" "$E2E_WORK/$who.sock" "$E2E_WORK/$who.messages" "${as[@]}" \
    env HOME="$home" XDG_RUNTIME_DIR="$home/run" "$E2E_APP/kuvra-pane" \
    <"$E2E_WORK/$who.in" >"$E2E_WORK/kuvra-$who.out" 2>&1 &
  driver=$!
  E2E_PIDS+=("$driver")
  exec {pane}>"$E2E_WORK/$who.in"
  printf '%s\n' "background strip FF00FF" "size strip 120 80" "size chart 300 200" \
    "navigate chart $(e2e_file Kuvra.html)#latest#" >&"$pane"
  view() { awk -v role="$1" '$1 == role && $2 ~ /^[0-9]+$/ {print $2; exit}' "$E2E_WORK/$who.messages" 2>/dev/null; }
  has_views() { [ -n "$(view chart)" ] && [ -n "$(view strip)" ]; }
  e2e_wait 60 "the chart and strip views" has_views
  xdotool windowmove "$(view chart)" 0 0
  xdotool windowmove "$(view strip)" 20 20
  xdotool windowraise "$(view strip)"
  drawn() { grep -q "^drawn chart" "$E2E_WORK/$who.messages"; }
  e2e_wait 60 "the chart drawn" drawn
  has_still() { [[ "$(still_colours "$E2E_WORK/$who.messages")" == size* ]]; }
  e2e_wait 20 "the still" has_still
  e2e_shot "chart-still-$who" 0
  # On the screen the cover lies over the chart view...
  import -window root -crop 300x200+0+0 +repage "$E2E_WORK/screen-$who.png"
  on_screen=$(convert "$E2E_WORK/screen-$who.png" -format %c histogram:info:-)
  grep -qi '#FF00FF' <<<"$on_screen" ||
    e2e_fail "as $who, the cover is not over the chart view on the screen"
  # ...and the still has the chart alone.
  colours=$(still_colours "$E2E_WORK/$who.messages")
  e2e_log "as $who, still: $(head -n 4 <<<"$colours" | tr '\n' ' ')"
  grep -qx 'size 300x200' <<<"$colours" || e2e_fail "as $who, a still of another size"
  ! grep -q '^FF00FF' <<<"$colours" || e2e_fail "as $who, the still holds the covering window"
  grep -q '^1F5FC8' <<<"$colours" || e2e_fail "as $who, the still has no chart blue"
  grep -q '^FFFFFF' <<<"$colours" || e2e_fail "as $who, the still has no page white"
  exec {pane}>&-
  e2e_wait 20 "the helper to end" bash -c "! kill -0 $driver 2>/dev/null"
done
e2e_log "ok"
