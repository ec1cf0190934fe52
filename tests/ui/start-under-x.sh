#!/usr/bin/env bash
# Starts the built program under an X server of its own, types YES into the confirmation
# dialog and finds the main window by its title. A second start must hand over and end with 0;
# the Exit button must end the program and remember the port.
set -euo pipefail

program="$(realpath "$1")"
work="$(mktemp -d)"
app_pid=""
x_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$x_pid" ] && kill "$x_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/ostra.log" ] && sed 's/^/  ostra: /' "$work/ostra.log" >&2
    exit 1
}

for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (make deps installs it)"
done

# Private user folders: the test never touches the user's settings or sockets.
mkdir -p "$work/config" "$work/data" "$work/runtime"
chmod 700 "$work/runtime"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

# The server picks a free display and names it once it accepts clients.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
x_pid=$!
for _ in $(seq 300); do
    [ -s "$work/display" ] && break
    kill -0 "$x_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb named no display"
export DISPLAY=":$(head -n1 "$work/display")"

"$program" >"$work/ostra.log" 2>&1 &
app_pid=$!

confirmation="$(timeout 60 xdotool search --sync --onlyvisible --name \
    '^(Brelo Ostra Version [0-9]+\.[0-9]+\.[0-9]+ B[0-9]+|BRELO KD Firmware Programmer)$' |
    head -n1)" || fail "no confirmation dialog appeared"
timeout 30 xdotool windowfocus --sync "$confirmation" || fail "cannot focus the dialog"
xdotool type --delay 30 YES
xdotool key Return

main="$(timeout 60 xdotool search --sync --onlyvisible --name '^BRELO Ostra$' | head -n1)" ||
    fail "no main window titled BRELO Ostra after YES"
if xdotool search --onlyvisible --name '^Brelo Ostra Version' >/dev/null; then
    fail "the confirmation dialog is still shown beside the main window"
fi
echo "main window $main is up"

# A second start hands over to the running program: no window, exit code 0.
timeout 60 "$program" >"$work/second.log" 2>&1 || fail "a second start ended with $?"
count="$(xdotool search --onlyvisible --name '^BRELO Ostra$' | wc -l)"
[ "$count" = 1 ] || fail "$count main windows after a second start"
kill -0 "$app_pid" || fail "the first program ended"

# Exit, at its place in the window's bottom panel, ends the program and stores the port.
geometry="$(xdotool getwindowgeometry --shell "$main")"
height="$(sed -n 's/^HEIGHT=//p' <<<"$geometry")"
width="$(sed -n 's/^WIDTH=//p' <<<"$geometry")"
xdotool mousemove --window "$main" $((width - 7 - 36)) $((height - 63 + 12 + 20)) click 1
for _ in $(seq 300); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "Exit did not end the program"
wait "$app_pid" || fail "the program ended with $?"
app_pid=""
grep -q '^ComPort=' "$work/config/BRELO/KD-Programmer.conf" ||
    fail "the port was not remembered"
echo "PASS: started, confirmed with YES, found the main window, handed over, exited"
