#!/usr/bin/env bash
# The configure check of the strip's address: a web address ending in /007/gear.shtml, with a
# warning for plain http to anywhere but this machine.
# Usage: strip_url_check.sh CMAKE CHECK_FILE
set -uo pipefail
cmake=$1 check=$2
failures=0
# expect URL STATUS(ok|error) WARNED(yes|no)
expect() {
  local out status warned
  out=$("$cmake" -DKUVRA_STRIP_URL="$1" -P "$check" 2>&1)
  status=$([ $? -eq 0 ] && echo ok || echo error)
  # CMake wraps its messages: read them as one line.
  warned=$(tr -s ' \n' '  ' <<<"$out" | grep -q 'is plain http' && echo yes || echo no)
  if [ "$status" != "$2" ] || [ "$warned" != "$3" ]; then
    echo "FAIL: '$1' gave $status, warned $warned; expected $2, warned $3" >&2
    echo "$out" >&2
    failures=$((failures + 1))
  fi
}
expect "http://example.org/007/gear.shtml" ok yes
expect "http://192.0.2.7:8080/007/gear.shtml" ok yes
expect "http://localhost.example.org/007/gear.shtml" ok yes
expect "https://example.org/007/gear.shtml" ok no
expect "http://localhost/007/gear.shtml" ok no
expect "http://127.0.0.1:8080/007/gear.shtml" ok no
expect "ftp://example.org/007/gear.shtml" error no
expect "https://example.org/gear.shtml" error no
expect "file:///007/gear.shtml" error no
[ "$failures" -eq 0 ] && echo "all cases held"
exit "$failures"
