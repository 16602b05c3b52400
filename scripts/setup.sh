#!/usr/bin/env bash
# Installs the missing Debian packages of scripts/packages.txt, then configures and builds.
# Usage: scripts/setup.sh [build-dir]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
source "$root/scripts/configure.sh"

mapfile -t wanted < <(grep -vE '^\s*(#|$)' "$root/scripts/packages.txt")
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi

werror=OFF
[ -n "${CI:-}" ] && werror=ON
kuvra_configure "$build" -S "$root" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKUVRA_WERROR="${KUVRA_WERROR:-$werror}"
cmake --build "$build" -j "$(nproc)"
