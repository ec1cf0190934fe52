#!/usr/bin/env bash
# Runs a command with DISPLAY set to a virtual X server of its own, which ends with it.
set -uo pipefail
work=$(mktemp -d)
x_pid=""
cleanup() {
    [ -n "$x_pid" ] && kill "$x_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (make deps installs it)" >&2; exit 1; }
# The server picks a free display and names it once it accepts clients.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
x_pid=$!
for _ in $(seq 300); do
    [ -s "$work/display" ] && break
    kill -0 "$x_pid" 2>/dev/null || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
    sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb named no display" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
"$@"
