#!/usr/bin/env bash
# The Win32 serial port and ostra-cli.exe under Wine, against the Linux ostra-sim on
# pseudo-terminals mapped as COM ports of the Wine prefix ($WINEPREFIX/dosdevices/comN):
#   COM5  a simulated programmer with an ATmega644P
#   COM6  a programmer that never answers (a dead line)
#   COM7  the same programmer as COM5, for the Win32 serial port's own tests
#   COM9  no device at all
# Usage: serial-under-wine.sh OSTRA_SIM TEST_PROGRAM OSTRA_CLI_EXE
set -uo pipefail
sim=$1 tests=$2 cli=$3
: "${WINEPREFIX:?the Wine prefix of the build}"
if [ ! -x "$sim" ]; then
    echo "ostra-sim not found at $sim: build the Linux side first (make build)" >&2
    exit 1
fi

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    rm -f "$WINEPREFIX"/dosdevices/com5 "$WINEPREFIX"/dosdevices/com6 "$WINEPREFIX"/dosdevices/com7
    rm -rf "$work"
}
trap cleanup EXIT

# Serves a simulator on a pseudo-terminal and maps it as a COM port.
serve() {
    local com=$1
    shift
    "$sim" --link "$work/$com" "$@" >/dev/null &
    pids+=($!)
    for _ in $(seq 100); do
        [ -e "$work/$com" ] && break
        sleep 0.05
    done
    ln -sfn "$(readlink -f "$work/$com")" "$WINEPREFIX/dosdevices/$com"
}
serve com5 --chip ATmega644P
serve com6 --silent
serve com7 --chip ATmega644P
rm -f "$WINEPREFIX/dosdevices/com9"

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# Runs ostra-cli.exe; its output, with Windows line ends turned into Unix ones, in $out.
cli() {
    out=$(wine "$cli" "$@" 2>&1 | tr -d '\r')
    status=${PIPESTATUS[0]}
}

expect() {  # expect NAME STATUS TEXT: the last cli call exited with STATUS and printed TEXT
    if [ "$status" != "$2" ] || ! grep -qF -- "$3" <<<"$out"; then
        fail "$1: exit $status, output:"$'\n'"$out"
    else
        echo "ok: $1"
    fi
}

OSTRA_TEST_LIVE_PORT=COM7 OSTRA_TEST_DEAD_PORT=COM6 OSTRA_TEST_MISSING_PORT=COM9 \
    wine "$tests" || fail "the Win32 serial port tests"

cli check --port COM5
expect "check" 0 'BRELO Programmer "AVR"  V1.3'
cli chip --port COM5
expect "chip" 0 "ATmega644P"

# A firmware of 40000 pattern bytes, as Intel HEX, made by the tool itself from a binary.
head -c 40000 /dev/urandom >"$work/F.bin"
cli image "Z:$work/F.bin" -o "Z:$work/image.bin"
expect "image" 0 "40000"
cli program --port COM5 --firmware "Z:$work/F.bin"
expect "program --firmware" 0 "done without any problem."
cli read --port COM5 --flash "Z:$work/back.bin"
expect "read" 0 ""
if ! cmp -s -n 40000 "$work/F.bin" "$work/back.bin"; then
    fail "read: the flash read back differs from the firmware programmed"
fi

start=$(date +%s%N)
cli check --port COM6
expect "a dead line" 1 "Programmer not connected."
elapsed=$((($(date +%s%N) - start) / 1000000))
# The echo's read gives up after 1000 + 1000 ms; the reset before it takes 600 ms.
if [ "$elapsed" -lt 2500 ] || [ "$elapsed" -gt 8000 ]; then
    fail "a dead line: gave up after $elapsed ms, not after the read time-outs"
fi

cli check --port COM9 --verbose
expect "a missing port" 1 "Error opening serial port. Port not available."

[ "$failures" -eq 0 ]
