#!/usr/bin/env bash
# The Windows package as a user meets it: unpacked into a folder whose name is not ASCII,
# ostra-cli.exe finds the catalog beside itself and updates the demo's item 1 on the built-in
# simulator with the same log as the Linux tool prints.
# Usage: package-under-wine.sh ZIP LINUX_OSTRA_CLI
set -uo pipefail
zip=$1 linuxCli=$2
: "${WINEPREFIX:?the Wine prefix of the build}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

folder="$work/Prüfstand Ä"
mkdir -p "$folder"
(cd "$folder" && cmake -E tar xf "$zip") || { echo "cannot unpack $zip" >&2; exit 1; }
for file in ostra.exe ostra-cli.exe ostra.INI README.txt Firmware Images; do
    [ -e "$folder/ostra/$file" ] || fail "the package lacks $file"
done

# Every line of the README ends as Windows editors expect.
if grep -q $'[^\r]$' "$folder/ostra/README.txt" || ! grep -q $'\r$' "$folder/ostra/README.txt"; then
    fail "README.txt has lines without CRLF"
fi

windowsLog=$(wine "$folder/ostra/ostra-cli.exe" program --item 1 --port SIM | tr -d '\r')
status=${PIPESTATUS[0]}
[ "$status" = 0 ] || fail "program --item 1 --port SIM exited $status: $windowsLog"
linuxLog=$("$linuxCli" program --item 1 --port SIM --catalog "$folder/ostra/ostra.INI")
if [ "$windowsLog" != "$linuxLog" ]; then
    fail "the logs differ:"$'\n'"$(diff <(echo "$linuxLog") <(echo "$windowsLog"))"
fi
grep -q "done without any problem." <<<"$windowsLog" || fail "no successful run: $windowsLog"
# Its record knows the firmware file in the non-ASCII folder.
runlog=$(winepath -u "$(wine cmd /c echo %LOCALAPPDATA% | tr -d '\r')")/ostra/runs.jsonl
tail -n1 "$runlog" | grep -q '"firmware_size":[0-9][0-9]*,"firmware_sha256":"[0-9a-f]\{64\}"' ||
    fail "the run record lost the firmware's size or digest: $(tail -n1 "$runlog")"

# A memory read goes into a file of that folder.
out=$(wine "$folder/ostra/ostra-cli.exe" read --port SIM --flash "$(winepath -w "$folder")\\flash.hex" 2>&1 | tr -d '\r')
[ -s "$folder/flash.hex" ] || fail "read --flash into the non-ASCII folder: $out"

# The catalog check finds the demo's one deliberate problem from a folder named in UTF-8.
check=$(wine "$folder/ostra/ostra-cli.exe" catalog --check 2>&1 | tr -d '\r')
status=${PIPESTATUS[0]}
if [ "$status" != 1 ] || ! grep -q "\[ITEM_4\] Firmware: .*rt2_remote.hex does not exist" <<<"$check" ||
    ! grep -q "^1 problem in 10 items of " <<<"$check"; then
    fail "catalog --check: exit $status, $check"
fi

out=$(wine "$folder/ostra/ostra-cli.exe" select A51xV 2>&1 | tr -d '\r')
status=${PIPESTATUS[0]}
if [ "$status" != 1 ] || ! grep -q "ostra is not running" <<<"$out"; then
    fail "select: exit $status, $out"
fi

# Windows words: its port names in the help, its own message for an error code, its folders
# with backslashes where no catalog is found.
help=$(wine "$folder/ostra/ostra-cli.exe" program --help 2>&1 | tr -d '\r')
if ! grep -q "COM3" <<<"$help" || grep -q "ttyUSB" <<<"$help"; then
    fail "program --help names no Windows port: $help"
fi
out=$(wine "$folder/ostra/ostra-cli.exe" check --port COM77 --verbose 2>&1 | tr -d '\r')
if ! grep -q "^system error 2: " <<<"$out" || grep -q "No such file or directory" <<<"$out"; then
    fail "check --verbose on a missing port: $out"
fi
mkdir -p "$work/Leer Ö"
cp "$folder/ostra/ostra-cli.exe" "$work/Leer Ö/"
out=$(wine "$work/Leer Ö/ostra-cli.exe" catalog 2>&1 | tr -d '\r')
# Only the folder and the user's own: no package brings a demo catalog on Windows.
if ! grep -q '^No catalog file at Z:.*\\Leer Ö\\ostra.INI, [^,]*\\ostra\\ostra.INI$' <<<"$out"; then
    fail "catalog without a catalog: $out"
fi

[ "$failures" -eq 0 ] && echo "ok: the package runs item 1 with the Linux log"
[ "$failures" -eq 0 ]
