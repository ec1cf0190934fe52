#!/usr/bin/env bash
# Starts (start) or stops (stop) the Wine of the Windows tests: a private prefix, created on
# first use, and one persistent wineserver for all the test programs.
set -euo pipefail
action=$1
export WINEPREFIX=$2 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
case $action in
    start)
        mkdir -p "$WINEPREFIX"
        wineserver -p
        if [ ! -f "$WINEPREFIX/system.reg" ]; then
            wineboot --init >/dev/null 2>&1
        fi
        ;;
    stop)
        wineserver -k || true
        ;;
esac
