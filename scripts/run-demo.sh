#!/usr/bin/env bash
# The demo: ostra on the demo catalog, its port box on the built-in simulated programmer "SIM".
# The user's own remembered port stays as it is. Without a display, the same update of the
# demo's first board runs through ostra-cli on ostra-sim's board, which then runs the firmware and
# greets.
set -euo pipefail

build="${1:-build}"
bin="$build/bin"
demo_item=1

if [ ! -f "$bin/ostra.INI" ] || [ ! -x "$bin/ostra-cli" ]; then
    echo "run-demo: no demo in $bin; build first (make build)" >&2
    exit 1
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    if [ ! -x "$bin/ostra" ]; then
        echo "run-demo: $bin/ostra is missing (was the build made with OSTRA_BUILD_GUI=OFF?)" >&2
        exit 1
    fi
    echo "Starting ostra on the demo catalog. Type YES, pick a board (the KD-7 amplifier main"
    echo "board, say) and click \"Update Firmware\": the port box is on SIM, the simulated"
    echo "programmer with an ATmega644P."
    OSTRA_DEMO=1 exec "$bin/ostra"
fi

echo "No display: the demo update runs through ostra-cli instead, on a simulated board that"
echo "runs its firmware (ostra-sim --run), and the board greets when it starts."
echo
"$bin/ostra-cli" show "$demo_item" --lang en
echo

work="$(mktemp -d)"
sim_pid=""
finish() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap finish EXIT

# The board left the factory with its calibration in the EEPROM, which the update keeps. Its
# console goes to ostra-sim's output, after the line with its pseudo-terminal.
printf '\x4b\x01\xa0\x7f\x12\x00\xc8\x03' >"$work/calibration.bin"
"$bin/ostra-sim" --run --eeprom "$work/calibration.bin" --link "$work/ttyDEMO" \
    >"$work/board.out" 2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 100); do
    [ -s "$work/board.out" ] && [ -e "$work/ttyDEMO" ] && break
    sleep 0.1
done
if [ ! -e "$work/ttyDEMO" ]; then
    echo "run-demo: ostra-sim did not start:" >&2
    cat "$work/sim.err" >&2
    exit 1
fi

echo "\$ ostra-sim --run --eeprom calibration.bin --link ttyDEMO &"
echo "\$ ostra-cli program --item $demo_item --port ttyDEMO"
before=$(stat -c %s "$work/board.out")
"$bin/ostra-cli" program --item "$demo_item" --port "$work/ttyDEMO"

# The firmware starts when the programmer lets the board out of reset; give it a moment.
echo
echo "The board, once programmed:"
for _ in $(seq 50); do
    if tail -c +"$((before + 1))" "$work/board.out" | grep -q "firmware"; then
        sleep 0.5
        break
    fi
    sleep 0.1
done
greeting="$(tail -c +"$((before + 1))" "$work/board.out" | tr -d '\r')"
if [ -n "$greeting" ]; then
    printf '%s\n' "$greeting"
else
    echo "(the board printed nothing: its firmware says nothing on its serial port)"
fi
