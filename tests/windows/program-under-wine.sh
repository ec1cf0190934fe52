#!/usr/bin/env bash
# ostra.exe from the zip as a user meets it, unpacked into a folder whose name is not ASCII:
# the word typed on the keyboard into the freshly opened dialog, a second start hands over and
# leaves one main window with the keyboard where it was, ostra-cli.exe select is answered with 1
# and selects the item, the arrow keys and Tab move in the main window, an update on SIM from the
# main window leaves a run record, and closing the window remembers the port in the registry.
# Usage: program-under-wine.sh ZIP DRIVER   (run under under-xvfb.sh)
set -uo pipefail
zip=$1 driver=$2
: "${WINEPREFIX:?the Wine prefix of the build}"
work=$(mktemp -d)
program_pid=""
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
drive() { wine "$driver" "$@" | tr -d '\r'; }
# Waits (up to a minute; the check itself decides) until the command succeeds.
await() {
    for _ in $(seq 600); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}
text_has() { drive text "$1" "$2" | grep -qF -- "$3"; }
focus_is() { [ "$(drive focus "$1")" = "$2" ]; }

folder="$work/Prüfplatz"
mkdir -p "$folder"
(cd "$folder" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
[ -f "$folder/ostra/ostra.exe" ] || fail "the package lacks ostra.exe"
wine reg delete 'HKCU\Software\BRELO\KD-Programmer' /v ComPort /f >/dev/null 2>&1

wine "$folder/ostra/ostra.exe" >"$work/ostra.log" 2>&1 &
program_pid=$!
await drive visible WarningForm || fail "no confirmation dialog"
drive text WarningForm Memo | grep -q "DEMO - BRELO KD Firmware Programmer" ||
    fail "the dialog shows no catalog text from the non-ASCII folder"
# The caption carries the version resource of ostra.exe, read from the non-ASCII folder.
version=$(wine "$folder/ostra/ostra-cli.exe" --version 2>&1 | tr -d '\r' | grep -o '[0-9]*\.[0-9]*\.[0-9]* B[0-9]*')
caption=$(drive caption WarningForm)
[ -n "$version" ] && [ "$caption" = "Brelo Ostra Version $version" ] ||
    fail "the dialog's caption is '$caption' for version '$version'"
# The keyboard is in the word field without a click, as for a user who starts typing at once.
await focus_is WarningForm Edit || fail "the dialog opened with the keyboard in $(drive focus WarningForm)"
drive keys WarningForm Y E S Return
await drive visible MainForm || fail "the typed word did not open the main window: $(drive text WarningForm Edit)"
await focus_is MainForm TreeView || fail "the main window opened with the keyboard in $(drive focus MainForm)"

wine "$folder/ostra/ostra.exe"
status=$?
[ "$status" = 0 ] || fail "a second start exited $status"
[ "$(drive count MainForm)" = 1 ] || fail "a second start left $(drive count MainForm) main windows"
await focus_is MainForm TreeView || fail "after a second start the keyboard is in $(drive focus MainForm)"

answer=$(wine "$folder/ostra/ostra-cli.exe" select K71xV 2>&1 | tr -d '\r')
[ "$answer" = 1 ] || fail "select answered: $answer"
await text_has MainForm Memo "Main controller of the KD-7 amplifier" ||
    fail "select did not show the item: $(drive text MainForm Memo)"
drive keys MainForm Down
await text_has MainForm Memo "Display and keys of the KD-7 amplifier" ||
    fail "Down did not move to the next item: $(drive text MainForm Memo)"
drive keys MainForm Up
await text_has MainForm Memo "Main controller of the KD-7 amplifier" ||
    fail "Up did not move back: $(drive text MainForm Memo)"
drive keys MainForm Tab
await focus_is MainForm ButtonUpdate || fail "Tab moved the keyboard to $(drive focus MainForm)"

drive set MainForm PortBox SIM
drive click MainForm ButtonUpdate
await text_has ProgForm CloseButton Close || fail "the run did not end: $(drive text ProgForm Memo)"
log=$(drive text ProgForm Memo)
grep -q "done without any problem." <<<"$log" || fail "the run failed: $log"
drive click ProgForm CloseButton
await drive visible MainForm || fail "the main window did not come back"

runlog=$(winepath -u "$(drive runlog)" 2>/dev/null)
grep -q "kd7_main.hex" "$runlog" 2>/dev/null || fail "no run record in $runlog"

drive click MainForm ExitButton
for _ in $(seq 300); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$program_pid" 2>/dev/null && fail "Exit did not end the program"
program_pid=""
wine reg query 'HKCU\Software\BRELO\KD-Programmer' /v ComPort 2>/dev/null | tr -d '\r' |
    grep -q "REG_SZ[[:space:]]*SIM$" || fail "ComPort was not written"
echo "ok: ostra.exe started, handed over, selected, ran item 1 on SIM and remembered the port"
