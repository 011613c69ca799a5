#!/usr/bin/env bash
# Starts the local demo service and the demo build of the launcher; closing the
# launcher stops the service.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/demo"

python3 "$root/demo/service.py" "$build/demo" --port 48600 &
service=$!
trap 'kill "$service" 2>/dev/null || true' EXIT

# The launcher installs the client into "mp" beside its executable.
"$build/nimbo-launcher"
