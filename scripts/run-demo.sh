#!/usr/bin/env bash
# Starts the demo build of the launcher.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec "$root/build/demo/nimbo-launcher"
