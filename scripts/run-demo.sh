#!/usr/bin/env bash
# The demo: ostra on the demo catalog, its port box on the built-in simulated programmer "SIM".
# The user's own remembered port stays as it is. Without a display, the same update of the
# demo's first board runs through ostra-cli and its log is printed.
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

echo "No display: the demo update runs through ostra-cli instead."
echo
"$bin/ostra-cli" show "$demo_item" --lang en
echo
echo "\$ ostra-cli program --item $demo_item --port SIM"
exec "$bin/ostra-cli" program --item "$demo_item" --port SIM
