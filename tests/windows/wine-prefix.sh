#!/usr/bin/env bash
# Starts (start) or stops (stop) the Wine of the Windows tests: a private prefix, created on
# first use, and one persistent wineserver for all the test programs.
set -euo pipefail
action=$1
export WINEPREFIX=$2 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
case $action in
    start)
        mkdir -p "$WINEPREFIX"
        # Nothing started here may hold on to the test's output: the server and the prefix's
        # services outlive this script.
        wineserver -p </dev/null >/dev/null 2>&1 || true  # one may be running already
        wineboot </dev/null >/dev/null 2>&1
        ;;
    stop)
        wineserver -k || true
        ;;
esac
