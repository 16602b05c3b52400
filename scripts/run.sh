#!/usr/bin/env bash
# Sets up (packages, configure, build) and starts Kuvra from the build's application folder.
# Without a display it starts a virtual one (Xvfb with a window manager and a tray) first and
# prints how to look at it (a screenshot command, a VNC server on loopback); Ctrl-C ends it all.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KUVRA_BUILD_DIR:-$root/build}
"$root/scripts/setup.sh" "$build"
exec "$root/scripts/start.sh" "$build/bin/kuvra" "$@"
