#!/usr/bin/env bash
# The real program's command line: --help and --version answer on standard output and end at
# once, starting no copy (no lock, no log, no window); an unknown argument is refused with the
# usage and status 2.
# Usage: command_line.sh PROGRAM_FOLDER
set -euo pipefail
bin=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/kuvra-command-line.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$bin/kuvra" "$bin/0.gif" "$bin/1.gif" "$work/"
fail() {
  echo "[command_line] FAIL: $*" >&2
  exit 1
}
# run ARGUMENTS...: sets status, out and err; a copy that starts instead is ended after 10 s.
run() {
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen HOME="$work/home" \
    timeout 10 "$work/kuvra" "$@" >"$work/out" 2>"$work/err" || status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

run --help
[ "$status" = 0 ] || fail "--help ended with status $status"
[[ "$out" == "Usage: kuvra [--help | --version]"* ]] || fail "--help printed: $out"
[ -z "$err" ] || fail "--help wrote to standard error: $err"
run --version
[ "$status" = 0 ] || fail "--version ended with status $status"
[[ "$out" =~ ^kuvra\ [0-9]+\.[0-9]+$ ]] || fail "--version printed: $out"
run --bogus
[ "$status" = 2 ] || fail "--bogus ended with status $status"
[ -z "$out" ] || fail "--bogus wrote to standard output: $out"
[[ "$err" == "kuvra: unknown argument '--bogus'"$'\n'"Usage: kuvra"* ]] || fail "--bogus printed: $err"
for f in Kuvra.log Kuvra.lock Kuvra.html; do
  [ ! -e "$work/$f" ] || fail "a copy was started: $f was made"
done
echo "[command_line] ok" >&2
