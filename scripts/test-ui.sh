#!/usr/bin/env bash
# The page's suites: unit tests, then the built page in Debian's Chromium.
set -euo pipefail
cd "$(dirname "$0")/../ui"
npm test
