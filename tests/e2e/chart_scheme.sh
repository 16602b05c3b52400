#!/usr/bin/env bash
# The chart scheme with the real engine: kuvra-pane, driven alone over its channel, serves the
# chart pane its page and the two pictures beside it, and nothing else:
# - a picture that is a symlink (to a picture outside), the log, the swap file, a picture in a
#   folder below or above, and a picture asked for by a frame of another origin are not drawn;
# - a FIFO at 0.gif and a symlink to /dev/zero at 1.gif neither hang the helper nor grow it
#   (its resident memory is measured before and after), and the page around them is drawn;
# - put back, the real 0.gif is drawn again at the next load.
# Usage: chart_scheme.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin chart_scheme "$1" "$2"
here=$(cd "$(dirname "$0")" && pwd)

# picture NAME HEX: a 4x4 GIF of one colour.
picture() { convert -size 4x4 "xc:$2" "gif:$1"; }
app=$E2E_APP
picture "$E2E_WORK/outside-magenta.gif" '#FF00FF'
picture "$E2E_WORK/above.gif" '#FF8000'
picture "$app/Kuvra.log" '#00FF00'   # the log and the swap file, holding pictures' bytes
picture "$app/Kuvra.swp" '#FFFF00'
mkdir "$app/sub"
picture "$app/sub/0.gif" '#FF0000'
rm "$app/1.gif"
ln -s "$E2E_WORK/outside-magenta.gif" "$app/1.gif"
cell() { echo "<img src=$1 width=60 height=60 style=\"position:absolute;left:$2px;top:0\">"; }
{
  echo '<html><body style="margin:0;background:#FFFFFF">'
  cell 0.gif 0
  cell 1.gif 70
  cell Kuvra.log 140
  cell Kuvra.swp 210
  cell sub/0.gif 280
  cell ../above.gif 350
  cell "kuvra-chart:$app/Kuvra.log" 420
  # A frame of an opaque origin of its own, asking for the real picture.
  echo "<iframe sandbox srcdoc=\"<img src='kuvra-chart:$app/0.gif' width=60 height=60>\"" \
       'style="position:absolute;left:0;top:100px;width:80px;height:80px;border:0"></iframe>'
  echo '</body></html>'
} >"$app/Kuvra.html"

mkfifo "$E2E_WORK/pane.in"
python3 "$here/pane_driver.py" "$E2E_WORK/pane.sock" "$E2E_WORK/pane.windows" "$app/kuvra-pane" \
  <"$E2E_WORK/pane.in" >"$E2E_WORK/kuvra-pane.out" 2>&1 &
driver=$!
E2E_PIDS+=("$driver")
exec {pane}>"$E2E_WORK/pane.in"
send() { printf '%s\n' "$@" >&"$pane"; }
chart_window() { awk '$1 == "chart" {print $2; exit}' "$E2E_WORK/pane.windows" 2>/dev/null; }
has_chart_window() { [ -n "$(chart_window)" ]; }
# colours [GEOMETRY]: the colours of the chart window, or of a part of it (WxH+X+Y).
colours() {
  import -window "$(chart_window)" png:- 2>/dev/null |
    convert png:- ${1:+-crop "$1"} -format %c histogram:info:-
}
has_colour() { grep -qi "$1" <<<"$(colours "${2:-}")"; }
helper_rss_kb() {
  local pid
  pid=$(pgrep -P "$driver" -x kuvra-pane | head -n1)
  awk '/^VmRSS:/ {print $2}' "/proc/$pid/status"
}

send "size chart 600 300" "navigate chart $app/Kuvra.html#latest#"
e2e_wait 60 "the chart window" has_chart_window
xdotool windowmove "$(chart_window)" 0 0
e2e_wait 60 "0.gif drawn" has_colour '#1F5FC8' 60x60+0+0
sleep 2
e2e_shot chart-scheme-refusals 0
for refused in '#FF00FF:1.gif, a symlink' '#00FF00:the log' '#FFFF00:the swap file' \
               '#FF0000:a picture in a folder below' '#FF8000:a picture in the folder above'; do
  ! has_colour "${refused%%:*}" || e2e_fail "the chart scheme served ${refused#*:}"
done
! has_colour '#1F5FC8' 80x80+0+100 || e2e_fail "a frame of another origin got 0.gif"

# A FIFO and a link to /dev/zero in the pictures' place: the helper neither waits nor grows.
rss_before=$(helper_rss_kb)
mv "$app/0.gif" "$E2E_WORK/0.gif"
mkfifo "$app/0.gif"
ln -sfn /dev/zero "$app/1.gif"
sed -i 's/background:#FFFFFF/background:#ABCDEF/' "$app/Kuvra.html"
send "navigate chart $app/Kuvra.html#latest#"
e2e_wait 30 "the page around a FIFO and /dev/zero" has_colour '#ABCDEF'
sleep 3
rss_after=$(helper_rss_kb)
e2e_log "helper resident memory: ${rss_before} kB before, ${rss_after} kB after"
((rss_after < rss_before + 65536)) || e2e_fail "the helper grew from $rss_before kB to $rss_after kB"
e2e_shot chart-scheme-fifo-zero 0

# Put back: the next load draws the real picture again.
rm "$app/0.gif"
mv "$E2E_WORK/0.gif" "$app/0.gif"
send "navigate chart $app/Kuvra.html#latest#"
e2e_wait 30 "0.gif drawn again" has_colour '#1F5FC8' 60x60+0+0
e2e_alive "$driver" || e2e_fail "the helper ended"
exec {pane}>&-
e2e_wait 20 "the helper to end" bash -c "! kill -0 $driver 2>/dev/null"
e2e_log "ok"
