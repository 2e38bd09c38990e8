#!/usr/bin/env bash
# Runs a command on a virtual X display of its own (Xvfb picks a free display
# number itself, so runs in parallel never collide) and ends the display with
# the command. Exits with the command's status.
set -u
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
child=
cleanup() {
  [ -n "$child" ] && kill "$child" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT
for _ in $(seq 200); do
  grep -q '^[0-9]' "$work/display" 2>/dev/null && break
  kill -0 "$xvfb" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
  sleep 0.05
done
export DISPLAY=":$(head -n 1 "$work/display")"
"$@" &
child=$!
wait "$child"
status=$?
child=
# What the display said (a client it refused, say), to tell a failure's
# cause afterwards.
if [ "$status" -ne 0 ] && [ -s "$work/xvfb.log" ]; then sed 's/^/  xvfb: /' "$work/xvfb.log" >&2; fi
exit "$status"
