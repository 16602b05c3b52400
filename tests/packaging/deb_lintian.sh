#!/usr/bin/env bash
# Debian's package checker on the package of a build: kuvra_1.00_amd64.deb is made with cpack in
# a folder of its own (the build's files are installed into it, nothing onto the system) and
# lintian must report neither an error nor a warning. Its whole report is printed.
# usage: deb_lintian.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/../support/skip.sh"
build=${1:?usage: deb_lintian.sh BUILD_DIR}
for tool in cpack lintian dpkg-shlibdeps; do
    command -v "$tool" >/dev/null || kuvra_skip "$tool not found (see scripts/packages.txt)"
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.out" 2>&1 ||
    { cat "$work/cpack.out"; exit 1; }
package=$(find "$work" -maxdepth 1 -name 'kuvra_*.deb' -print -quit)
[ -n "$package" ] || { echo "FAIL: cpack made no kuvra package"; cat "$work/cpack.out"; exit 1; }
status=0
lintian --info --display-info --fail-on error,warning "$package" || status=$?
[ "$status" -eq 0 ] && echo "lintian: no error and no warning on $(basename "$package")"
exit "$status"
