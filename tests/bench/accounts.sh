#!/usr/bin/env bash
# Runs bench_accounts (a large provider account in the program list: loading
# the account, opening a film category) on a display of its own, an Xvfb started and
# stopped here. Not part of the test suite: run it by hand after a build.
# Arguments go to the program, e.g.
#
#   tests/bench/accounts.sh [-l LIVE] [-f FILMS] [-r RUNS]
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZENTAVO_BUILD_DIR:-$root/build}

# shellcheck source=../../scripts/test-servers.sh
source "$root/scripts/test-servers.sh"
begin_servers zentavo-bench
start_display || exit 1
"$build/tests/bench/bench_accounts" "$@"
