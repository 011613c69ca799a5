#!/usr/bin/env bash
# Runs the Windows edition's suites under Wine, with one wineserver kept for
# the whole run and stopped at the end, whatever happens.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="$root/build/windows/wine-prefix"
trap 'WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null || true' EXIT
ctest --preset windows -j "$(nproc)"
