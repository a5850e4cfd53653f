#!/usr/bin/env bash
# Runs bench_programlist (a large channel list in the program list: loading,
# filtering, start-up, memory) on a display of its own, an Xvfb started and
# stopped here. Not part of the test suite: run it by hand after a build.
# Arguments go to the program, e.g.
#
#   tests/bench/programlist.sh [-n ENTRIES] [-r RUNS] [LIST.m3u ...]
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZENTAVO_BUILD_DIR:-$root/build}

# shellcheck source=../../scripts/test-servers.sh
source "$root/scripts/test-servers.sh"
begin_servers zentavo-bench
start_display || exit 1
"$build/tests/bench/bench_programlist" "$@"
