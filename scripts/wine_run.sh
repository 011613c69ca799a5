#!/usr/bin/env bash
# wine_run.sh <prefix> <program.exe> [arguments...]
# Runs a Windows program under Wine in a private prefix, made on first use. A
# wineserver kept alive between runs spares each test program its start.
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$(dirname "$prefix")"
(
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
        wineboot -i >/dev/null 2>&1
        wineserver -w
    fi
) 9>"$prefix.lock"
# Detached from our output: a lingering server holding the pipe would keep
# whoever reads it (CTest) waiting for its end.
wineserver -p30 </dev/null >/dev/null 2>&1 || true
# The first program of a server's life starts Wine's own services, which
# inherit its output and hold it until the server ends: a program that does
# nothing starts them here, detached too (a no-op once they run).
wine cmd /c exit </dev/null >/dev/null 2>&1 || true
exec wine "$@"
