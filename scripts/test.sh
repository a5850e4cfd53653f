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

work=$(mktemp -d "${TMPDIR:-/tmp}/zentavo-test.XXXXXX")
started=()
cleanup() {
    # Last started, first stopped: the monitor reader before its server.
    local i
    for ((i = ${#started[@]} - 1; i >= 0; i--)); do
        kill "${started[i]}" 2>/dev/null
        wait "${started[i]}" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

wait_for() { # tries, command...
    local tries=$1
    shift
    for _ in $(seq 1 "$tries"); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

if [ -n "${ZENTAVO_TEST_DISPLAY:-}" ]; then
    export DISPLAY=$ZENTAVO_TEST_DISPLAY
else
    # Xvfb picks a free display itself and writes its number to fd 3.
    Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$work/display" \
        >"$work/xvfb.log" 2>&1 &
    started+=($!)
    if ! wait_for 100 test -s "$work/display"; then
        echo "Xvfb did not start:" >&2
        cat "$work/xvfb.log" >&2
        exit 1
    fi
    export DISPLAY=:$(head -n 1 "$work/display")
fi

if [ -z "${ZENTAVO_TEST_SINK:-}" ]; then
    export XDG_RUNTIME_DIR=$work/runtime
    mkdir -m 700 -p "$XDG_RUNTIME_DIR" "$work/pulse-home"
    export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
    HOME=$work/pulse-home pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit -n \
        --realtime=no --high-priority=no --log-target=file:"$work/pulse.log" \
        --load="module-null-sink sink_name=testsink rate=48000 channels=2" \
        --load="module-native-protocol-unix auth-anonymous=1" </dev/null &
    started+=($!)
    if ! wait_for 100 pactl info; then
        echo "PulseAudio did not start:" >&2
        cat "$work/pulse.log" >&2
        exit 1
    fi
    pactl set-default-sink testsink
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

cd "$build" && ctest --output-on-failure --parallel "$(nproc)" "$@"
