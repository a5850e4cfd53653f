#!/usr/bin/env bash
# Installs what is missing, builds, and starts the player:
#   scripts/run.sh [FILE | FOLDER | LIST.m3u | URL]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" >&2
exec "${ZENTAVO_BUILD_DIR:-$root/build}/zentavo" "$@"
