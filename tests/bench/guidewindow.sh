#!/usr/bin/env bash
# Runs bench_guidewindow (the guide window and the dock's programme on now
# with 50,000 channels) on a display of its own, an Xvfb started and
# stopped here. Not part of the test suite: run it by hand after a build.
#
#   tests/bench/guidewindow.sh [-n CHANNELS] [-g CHANNELS_WITH_GUIDE] [-r RUNS]
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZENTAVO_BUILD_DIR:-$root/build}

# shellcheck source=../../scripts/test-servers.sh
source "$root/scripts/test-servers.sh"
begin_servers zentavo-bench
start_display || exit 1
"$build/tests/bench/bench_guidewindow" "$@"
