# shellcheck shell=bash
# kuvra_configure BUILD_DIR CMAKE_ARGS...: configures a build folder with Ninja and, where it is
# installed, ccache in front of the compiler, so that every build the scripts make shares one
# cache of objects. A folder configured earlier with another generator is configured anew.
kuvra_configure() {
  local build=$1
  shift
  local cache=$build/CMakeCache.txt
  if [ -f "$cache" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$cache"; then
    echo "configure: $build was made with another generator; configuring it anew with Ninja"
    rm -rf "$cache" "$build/CMakeFiles"
  fi
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -G Ninja -B "$build" "${launcher[@]}" "$@"
}
