#!/usr/bin/env bash
# Starts (start) or stops (stop) the Wine of the Windows tests: a private prefix, created on
# first use, one persistent wineserver for all the test programs, and one virtual X server
# whose display (in $WINEPREFIX/display) every test that shows windows uses: Wine's desktop
# lives on the display it was started with.
set -euo pipefail
action=$1
export WINEPREFIX=$2 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
case $action in
    start)
        mkdir -p "$WINEPREFIX"
        rm -f "$WINEPREFIX/display"
        if command -v Xvfb >/dev/null; then
            Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WINEPREFIX/display.new" \
                </dev/null >/dev/null 2>&1 &
            echo $! >"$WINEPREFIX/xvfb.pid"
            for _ in $(seq 300); do
                [ -s "$WINEPREFIX/display.new" ] && break
                sleep 0.1
            done
            if [ -s "$WINEPREFIX/display.new" ]; then
                echo ":$(head -n1 "$WINEPREFIX/display.new")" >"$WINEPREFIX/display"
                export DISPLAY=$(cat "$WINEPREFIX/display")
            fi
            rm -f "$WINEPREFIX/display.new"
        fi
        # Nothing started here may hold on to the test's output: the server and the prefix's
        # services outlive this script.
        wineserver -k >/dev/null 2>&1 || true  # a server started without this display
        wineserver -p </dev/null >/dev/null 2>&1 || true
        wineboot </dev/null >/dev/null 2>&1
        ;;
    stop)
        wineserver -k || true
        if [ -f "$WINEPREFIX/xvfb.pid" ]; then
            kill "$(cat "$WINEPREFIX/xvfb.pid")" 2>/dev/null || true
            rm -f "$WINEPREFIX/xvfb.pid" "$WINEPREFIX/display"
        fi
        ;;
esac
