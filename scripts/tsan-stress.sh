#!/usr/bin/env bash
# Runs the stress script (scripts/stress.py) under ThreadSanitizer: builds
# robust_play (the engine library and a test main without widgets) with
# -DZENTAVO_SANITIZE=thread into build-tsan/ (or $ZENTAVO_TSAN_BUILD_DIR),
# starts a private sound server and runs the cycles. Not part of the normal
# build or the test suite: a sanitized engine runs several times slower.
#
#   scripts/tsan-stress.sh [--cycles 200] [--seed 1]
#
# Any report fails the run (halt_on_error is off so that one run shows them
# all; the reports are in build-tsan/tests/coreplayer/stress-media/stress.log).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZENTAVO_TSAN_BUILD_DIR:-$root/build-tsan}

if [ ! -f "$build/CMakeCache.txt" ]; then
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$root" -B "$build" -DZENTAVO_SANITIZE=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "${launcher[@]}" || exit 1
fi
cmake --build "$build" --target robust_play --parallel "$(nproc)" || exit 1

# shellcheck source=test-servers.sh
source "$root/scripts/test-servers.sh"
begin_servers zentavo-tsan
start_sound_server tsansink || exit 1

# Qt's locks are made visible by tests/coreplayer/tsan_qt_sync.cpp; what the
# uninstrumented libraries do among themselves is left out by the
# suppressions (each says why).
export TSAN_OPTIONS="suppressions=$root/tests/coreplayer/tsan.supp halt_on_error=0 second_deadlock_stack=1 history_size=4"
# The sanitizer's shadow memory counts as resident.
export ZENTAVO_ROBUST_RSS_MB=${ZENTAVO_ROBUST_RSS_MB:-8000}
[ $# -gt 0 ] || set -- --cycles 200
python3 "$root/scripts/stress.py" --runner "$build/tests/coreplayer/robust_play" "$@"
