#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite with ctest.
#
# Tests get a display and a sound server of their own: an Xvfb server and a
# private PulseAudio server with a null sink "testsink", both stopped again
# at the end. To use servers you already run instead, set
#   ZENTAVO_TEST_DISPLAY=:N                      (an X display)
#   ZENTAVO_TEST_SINK=NAME and PULSE_SERVER=...  (a sink whose monitor tests record)
# Extra arguments go to ctest, e.g. scripts/test.sh -R configfile
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZENTAVO_BUILD_DIR:-$root/build}

"$root/scripts/deps.sh" --test || exit 1
"$root/scripts/build.sh" || exit 1

# shellcheck source=test-servers.sh
source "$root/scripts/test-servers.sh"
begin_servers zentavo-test

if [ -n "${ZENTAVO_TEST_DISPLAY:-}" ]; then
    export DISPLAY=$ZENTAVO_TEST_DISPLAY
else
    start_display || exit 1
fi

if [ -z "${ZENTAVO_TEST_SINK:-}" ]; then
    start_sound_server testsink || exit 1
    # An idle null sink runs ahead of real time; a reader on its monitor
    # keeps it in step, so new streams start playing at once.
    parec --device=testsink.monitor --latency-msec=20 --raw >/dev/null &
    started+=($!)
    pactl suspend-sink testsink 1
    pactl suspend-sink testsink 0
    export ZENTAVO_TEST_SINK=testsink
fi

# Media made by ffmpeg for the tests are shared by the whole run.
export ZENTAVO_TEST_MEDIA_DIR=$work/media
# This run has every server and tool a test needs: a test that finds one
# missing fails instead of skipping (a skipped program shows as passed).
export ZENTAVO_TEST_STRICT=1

cd "$build" && ctest --output-on-failure --parallel "$(nproc)" "$@"
