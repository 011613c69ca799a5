#!/usr/bin/env bash
# Fails when a C++ source of ours drifts from .clang-format; `--fix` rewrites them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.hpp' 'tests/*.cpp' 'tests/*.hpp' \
    'bench/*.cpp' 'tools/*.cpp' 'fuzz/*.cpp' 'fuzz/*.hpp')
if [ "${1:-}" = "--fix" ]; then
    clang-format-16 -i "${files[@]}"
else
    clang-format-16 --dry-run -Werror "${files[@]}"
    echo "format: ${#files[@]} files follow .clang-format"
fi
