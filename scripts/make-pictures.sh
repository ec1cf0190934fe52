#!/usr/bin/env bash
# Makes the pictures of docs/images from the real program: ostra on the demo catalog with the
# built-in simulated programmer, under an X server of its own, driven with xdotool and captured
# with ImageMagick's import. Writes
#   confirmation-dialog.png  the dialog that asks for YES
#   main-window.png          the main window with the KD-7 main board selected
#   programming-dialog.png   the programming dialog after an update on SIM has ended
# and exits non-zero only when it cannot make them.
#
#   bash scripts/make-pictures.sh BUILD_DIR [OUT_DIR]    (OUT_DIR: docs/images by default)
set -euo pipefail

build="${1:?usage: make-pictures.sh BUILD_DIR [OUT_DIR]}"
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${2:-$root/docs/images}"
program="$build/bin/ostra"
# A version code that selects the demo's item 1, as "ostra K71xV" does for a user.
item_code="K71xV"

fail() {
    echo "make-pictures: $*" >&2
    [ -n "${work:-}" ] && [ -f "$work/ostra.log" ] && sed 's/^/  ostra: /' "$work/ostra.log" >&2
    exit 1
}

[ -x "$program" ] || fail "$program is missing: build first (make build)"
[ -f "$build/bin/ostra.INI" ] || fail "no demo catalog beside $program"
for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (make deps installs it)"
done
program="$(realpath "$program")"
mkdir -p "$out"

work="$(mktemp -d)"
app_pid=""
x_pid=""
cleanup() {
    if [ -n "$app_pid" ]; then
        kill "$app_pid" 2>/dev/null || true
        wait "$app_pid" 2>/dev/null || true
    fi
    if [ -n "$x_pid" ]; then
        kill "$x_pid" 2>/dev/null || true
        wait "$x_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# Private user folders: the run's record and EEPROM backup stay out of the user's own.
mkdir -p "$work/config" "$work/data" "$work/state" "$work/runtime"
chmod 700 "$work/runtime"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state"
export XDG_RUNTIME_DIR="$work/runtime" LC_ALL=C.UTF-8
unset QT_QPA_PLATFORM WAYLAND_DISPLAY QT_SCALE_FACTOR

# The server picks a free display and names it once it accepts clients.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
x_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$x_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb named no display"
export DISPLAY=":$(head -n1 "$work/display")"

# Palette PNGs without time stamps: small, and the same bytes for the same windows.
capture() {
    local window="$1" name="$2"
    # The pointer rests in a corner, away from any control it could light up.
    xdotool mousemove 0 0
    sleep 1
    import -silent -window "$window" -strip -define png:exclude-chunks=date,time \
        -colors 256 "PNG8:$out/$name.png" || fail "cannot capture $name"
    echo "wrote $out/$name.png"
}

wait_for_window() {
    local title="$1"
    { timeout 30 xdotool search --sync --onlyvisible --name "$title" || true; } | head -n1
}

OSTRA_DEMO=1 "$program" "$item_code" >"$work/ostra.log" 2>&1 &
app_pid=$!

confirmation="$(wait_for_window \
    '^(Brelo Ostra Version [0-9]+\.[0-9]+\.[0-9]+ B[0-9]+|BRELO KD Firmware Programmer)$')"
[ -n "$confirmation" ] || fail "no confirmation dialog appeared"
timeout 10 xdotool windowfocus --sync "$confirmation" || fail "cannot focus the dialog"
xdotool type --delay 30 YES
capture "$confirmation" confirmation-dialog
xdotool key Return

main="$(wait_for_window '^BRELO Ostra$')"
[ -n "$main" ] || fail "no main window after YES"
capture "$main" main-window

# "Update Firmware" sits at the right of the bottom panel, 63 pixels high.
geometry="$(xdotool getwindowgeometry --shell "$main")"
width="$(sed -n 's/^WIDTH=//p' <<<"$geometry")"
height="$(sed -n 's/^HEIGHT=//p' <<<"$geometry")"
xdotool mousemove --window "$main" $((width - 138)) $((height - 63 + 32)) click 1

dialog="$(wait_for_window '^Programming\.\.\.$')"
[ -n "$dialog" ] || fail "no programming dialog after \"Update Firmware\""
# The run appends its record before it reports its end; the dialog then says how it ended.
record="$work/state/ostra/runs.jsonl"
for _ in $(seq 300); do
    [ -s "$record" ] && break
    sleep 0.1
done
[ -s "$record" ] || fail "the update on SIM did not end within 30 s"
grep -q '"outcome":"ok"' "$record" || fail "the update on SIM failed: $(cat "$record")"
capture "$dialog" programming-dialog
