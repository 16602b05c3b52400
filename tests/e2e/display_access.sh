#!/usr/bin/env bash
# Who may use the test's displays: the virtual desktop's X server and the XWayland that weston
# starts on it let in a client that shows the desktop's cookie and refuse every other, another
# local user's (nobody's) above all: a client let in could read the screen and type into it.
# Another user gets in with a copy of the cookie made for it (e2e_user_run_as), never with the
# test's own file, which it cannot read; a client with nothing but the desktop's environment
# (vd_env) gets in too.
# As an ordinary user the other user is reached through "sudo -n -u nobody"; without sudo the
# refusal is checked for this user's clients without the cookie, and the servers' lists of
# admitted users and hosts are checked empty: the cookie is all that lets a client in.
# Usage: display_access.sh PROGRAM_FOLDER SCREENSHOT_FOLDER
source "$(dirname "$0")/lib.sh"
e2e_begin display_access "$1" "$2"
e2e_need weston Xwayland xhost

other=()
copy=""
if [ "$(id -u)" -eq 0 ]; then
  e2e_user_run_as nobody
  other=("${run_as[@]}")
  copy=$E2E_WORK/user-run/Xauthority
elif sudo -n true 2>/dev/null; then
  chmod 755 "$E2E_WORK"
  mkdir -m 755 "$E2E_WORK/other"
  copy=$E2E_WORK/other/Xauthority
  sudo -n install -m 600 -o nobody -g "$(id -gn nobody)" "$XAUTHORITY" "$copy" ||
    e2e_fail "no copy of the cookie for nobody"
  other=(sudo -n -u nobody env HOME="$E2E_WORK/other" XAUTHORITY="$copy")
else
  e2e_log "not root and no sudo without a password: no other user to run as; this user's clients" \
    "without the cookie, and the servers' lists of admitted users and hosts, are checked"
fi
if [ -n "$copy" ]; then
  [ "$(stat -c %a:%U "$copy")" = 600:nobody ] ||
    e2e_fail "the other user's copy of the cookie is $(stat -c %a:%U "$copy"), not 600:nobody"
fi

# try DISPLAY AUTHORITY [USER'S PREFIX...]: xdpyinfo on DISPLAY with XAUTHORITY=AUTHORITY; prints
# "admitted", "refused" (the server asked for authorization) or what else happened.
try() {
  local display=$1 authority=$2 out
  shift 2
  if out=$("$@" env XAUTHORITY="$authority" xdpyinfo -display "$display" 2>&1); then
    grep -q '^name of display:' <<<"$out" && echo admitted || echo "no answer: ${out:0:200}"
  elif grep -qE 'Authorization required|Invalid MIT-MAGIC-COOKIE-1 key|No protocol specified' <<<"$out"; then
    echo refused
  else
    echo "failed otherwise: $(tr '\n' ' ' <<<"${out:0:300}")"
  fi
}

no_cookie=$E2E_WORK/no-such-authority
# who | cookie | expected
cases=("this user|none|refused" "this user|the test's own|admitted")
if ((${#other[@]})); then
  cases+=("nobody|none|refused" "nobody|the test's own (not readable by it)|refused"
    "nobody|its own copy|admitted")
fi

# check NAME DISPLAY: every case of the table on DISPLAY, and the server's list of admitted users
# and hosts empty.
check() {
  local name=$1 display=$2 entry who cookie want authority got prefix
  for entry in "${cases[@]}"; do
    IFS='|' read -r who cookie want <<<"$entry"
    case $cookie in
      none) authority=$no_cookie ;;
      "the test's own"*) authority=$XAUTHORITY ;;
      *) authority=$copy ;;
    esac
    prefix=()
    [ "$who" = "this user" ] || prefix=("${other[@]}")
    got=$(try "$display" "$authority" "${prefix[@]}")
    [ "$got" = "$want" ] || e2e_fail "$name $display, $who with the cookie $cookie: $got, not $want"
    e2e_log "$name $display, $who with the cookie $cookie: $got"
  done
  local hosts
  hosts=$(DISPLAY=$display xhost 2>&1) || e2e_fail "xhost on $display: $hosts"
  [ "$hosts" = "access control enabled, only authorized clients can connect" ] ||
    e2e_fail "$name $display lets in by user or host, not by the cookie alone: $(tr '\n' ' ' <<<"$hosts")"
}

check "the X server" "$DISPLAY"
# A clean environment made of the desktop's own (vd_env, as the package test starts the program)
# holds all that a client needs.
mapfile -t desktop_env < <(vd_env)
env -i PATH=/usr/bin:/bin "${desktop_env[@]}" xdpyinfo >/dev/null 2>&1 ||
  e2e_fail "a client with only vd_env's environment ($(tr '\n' ' ' <<<"${desktop_env[*]}")) is refused"

# weston's XWayland, started by weston when its first client comes (here the first try).
e2e_start_weston_xwayland
check "XWayland" "$E2E_XWAYLAND_DISPLAY"
e2e_log "ok"
