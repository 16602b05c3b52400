#!/usr/bin/env bash
# Builds the Qt that the Windows desktop program links against: qtbase (Core, Gui, Widgets and the
# windows platform plugin, as DLLs) cross-compiled with mingw-w64 from Debian's own qt6-base
# source package, the same version as the host Qt whose moc, rcc and uic the build uses.
#
# The source comes through apt with a deb-src setup of its own (a sources file, lists and cache
# folders in a temporary folder), so the system's apt setup is left alone; apt checks the
# signature of the source package as for any other download.
#
# The result is installed into a cache folder outside the clone, keyed by the source version and a
# hash of everything that shapes the build (this script's options, its toolchain file
# cmake/qt-windows-toolchain.cmake, the project's changes to the source in
# packaging/windows/qt-patches, the compilers' versions):
#   ${KUVRA_QT_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kuvra/qt-windows}/<version>-<hash>
# A run that finds a complete install there only prints its path.
#
# Usage: scripts/qt_windows.sh [--print-prefix]
#   Prints the install prefix (the CMAKE_PREFIX_PATH of the windows-desktop-mingw preset) on its
#   last line. --print-prefix prints it without building: empty output when it is not built yet.
# Environment: KUVRA_QT_WINDOWS_JOBS (default: the number of processors), KUVRA_QT_WINDOWS_CACHE.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$root/cmake/qt-windows-toolchain.cmake
host_qt_info=/usr/lib/x86_64-linux-gnu/cmake/Qt6HostInfo

# The host Qt gives the tools; the Windows Qt must be the same version, so it is the host's.
version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev-tools 2>/dev/null || true)
if [ -z "$version" ]; then
  echo "qt-windows: qt6-base-dev-tools is not installed (scripts/packages.txt)" >&2
  exit 1
fi

# Everything the program does not use is left out. tabletevent is off because the dfsg tarball
# lacks wintab.h, without which the windows platform plugin does not compile; dynamicgl goes
# with opengl, as the plugin's window code does not compile with the one and without the other.
options=(
  -G Ninja
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=ON
  -DQT_BUILD_EXAMPLES=OFF
  -DQT_BUILD_TESTS=OFF
  -DQT_BUILD_BENCHMARKS=OFF
  -DQT_BUILD_MANUAL_TESTS=OFF
  -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF
  -DQT_HOST_PATH=/usr
  -DQt6HostInfo_DIR=$host_qt_info
  -DFEATURE_network=OFF
  -DFEATURE_sql=OFF
  -DFEATURE_xml=OFF
  -DFEATURE_testlib=OFF
  -DFEATURE_printsupport=OFF
  -DFEATURE_concurrent=OFF
  -DFEATURE_opengl=OFF
  -DFEATURE_dynamicgl=OFF
  -DFEATURE_dbus=OFF
  -DFEATURE_tabletevent=OFF
  -DFEATURE_vulkan=OFF
  -DFEATURE_icu=OFF
  -DFEATURE_system_zlib=OFF
  -DFEATURE_system_pcre2=OFF
  -DFEATURE_system_png=OFF
  -DFEATURE_system_jpeg=OFF
  -DFEATURE_system_freetype=OFF
  -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_doubleconversion=OFF
)
compilers=$({ x86_64-w64-mingw32-g++-posix --version | head -n 1; x86_64-w64-mingw32-gcc-posix --version | head -n 1; } 2>&1)
# The project's changes to Qt's source, applied in the order of their names after Debian's.
patches=("$root"/packaging/windows/qt-patches/*.patch)
hash=$({ printf '%s\n' "${options[@]}"; cat "$toolchain" "${patches[@]}"; echo "$compilers"; } | sha256sum | cut -c1-12)
cache=${KUVRA_QT_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kuvra/qt-windows}
key=${version//[^A-Za-z0-9.+-]/_}-$hash
prefix=$cache/$key
stamp=$prefix/.kuvra-complete

if [ "${1:-}" = --print-prefix ]; then
  [ -f "$stamp" ] && echo "$prefix"
  exit 0
fi

if [ -f "$stamp" ]; then
  echo "qt-windows: cached, qt6-base $version ($key)"
  echo "$prefix"
  exit 0
fi

start=$SECONDS
mkdir -p "$cache"
# One build at a time per key: a second run waits for the first instead of building beside it.
exec 9>"$cache/$key.lock"
flock 9
if [ -f "$stamp" ]; then
  echo "qt-windows: built meanwhile, qt6-base $version ($key)"
  echo "$prefix"
  exit 0
fi

work=$cache/$key.work
rm -rf "$work" "$prefix"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/source"

# Debian's source package through a private apt setup; apt checks the Release signatures and the
# .dsc checksums. The suites are those the system's own Debian release uses.
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
cat >"$work/apt/sources.list" <<EOF
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $codename main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $codename-updates main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security $codename-security main
EOF
apt_options=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o Dir::Etc::SourceParts=-
  -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache"
  -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
echo "qt-windows: downloading the source of qt6-base $version"
apt-get "${apt_options[@]}" -q update
(cd "$work/source" && apt-get "${apt_options[@]}" -q --download-only source "qt6-base=$version")
dsc=$(ls "$work"/source/qt6-base_*.dsc)
# Unpacked with Debian's patches, as Debian builds it.
(cd "$work/source" && dpkg-source -x "$dsc" qtbase >/dev/null)
src=$work/source/qtbase
for change in "${patches[@]}"; do
  patch -p1 -d "$src" --forward --quiet <"$change"
done
echo "qt-windows: configuring ($((SECONDS - start)) s so far)"
cmake -S "$src" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
  "${options[@]}" >"$work/configure.log" 2>&1 || {
  tail -n 80 "$work/configure.log" >&2
  echo "qt-windows: configuring failed; whole output in $work/configure.log" >&2
  exit 1
}
echo "qt-windows: building ($((SECONDS - start)) s so far)"
cmake --build "$work/build" --parallel "${KUVRA_QT_WINDOWS_JOBS:-$(nproc)}" >"$work/build.log" 2>&1 || {
  tail -n 80 "$work/build.log" >&2
  echo "qt-windows: the build failed; whole output in $work/build.log" >&2
  exit 1
}
cmake --install "$work/build" >"$work/install.log" 2>&1 || {
  tail -n 40 "$work/install.log" >&2
  exit 1
}
echo "qt6-base $version, built in $((SECONDS - start)) s on $(date -u +%FT%TZ)" >"$stamp"
rm -rf "$work"
echo "qt-windows: built and installed in $((SECONDS - start)) s"
echo "$prefix"
