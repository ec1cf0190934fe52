#!/usr/bin/env bash
# Runs a command with DISPLAY set to the virtual X server that wine-prefix.sh started for the
# Wine of the tests.
set -uo pipefail
: "${WINEPREFIX:?the Wine prefix of the build}"
[ -s "$WINEPREFIX/display" ] || { echo "no X server for the Windows windows (is Xvfb installed?)" >&2; exit 1; }
export DISPLAY=$(cat "$WINEPREFIX/display")
"$@"
