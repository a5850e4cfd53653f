#!/usr/bin/env bash
# Configures (first time only) and builds Zentavo into build/ (or $ZENTAVO_BUILD_DIR).
# Extra arguments go to the first CMake configure, e.g. -DZENTAVO_SANITIZE=thread.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZENTAVO_BUILD_DIR:-$root/build}

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" "$@"
fi
cmake --build "$build" --parallel "$(nproc)"
