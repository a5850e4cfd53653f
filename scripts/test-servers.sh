# Sourced by the test script and the benchmarks: a display and a sound
# server of their own, on this machine only. Call begin_servers first: it
# makes the scratch folder $work and the array `started` of the processes to
# stop, and stops them (last started first) and removes $work on exit.

begin_servers() { # name of the scratch folder
    work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
    started=()
    trap 'stop_started; rm -rf "$work"' EXIT
    trap 'exit 130' INT TERM
}

wait_for() { # tries, command...
    local tries=$1
    shift
    for _ in $(seq 1 "$tries"); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

stop_started() {
    local i
    for ((i = ${#started[@]} - 1; i >= 0; i--)); do
        kill "${started[i]}" 2>/dev/null
        wait "${started[i]}" 2>/dev/null
    done
}

# Xvfb on a display it picks itself (it writes the number to fd 3); exports
# DISPLAY. Optional: the screen (WIDTHxHEIGHTxDEPTH, 1280x720x24) and more
# Xvfb arguments.
start_display() {
    local screen=${1:-1280x720x24}
    shift $(($# > 0 ? 1 : 0))
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp "$@" 3>"$work/display" \
        >"$work/xvfb.log" 2>&1 &
    started+=($!)
    if ! wait_for 100 test -s "$work/display"; then
        echo "Xvfb did not start:" >&2
        cat "$work/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=:$(head -n 1 "$work/display")
}

# A private PulseAudio server (root needs its own runtime folder) whose
# default output is a null sink named $1; exports XDG_RUNTIME_DIR and
# PULSE_SERVER.
start_sound_server() {
    local sink=$1
    export XDG_RUNTIME_DIR=$work/runtime
    mkdir -m 700 -p "$XDG_RUNTIME_DIR" "$work/pulse-home"
    export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
    # No shared memory with the clients: the server's memfd pools abort it
    # now and then when many clients come and go (a known server fault);
    # the samples then go over the socket.
    HOME=$work/pulse-home pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit -n \
        --realtime=no --high-priority=no --disable-shm=yes --log-target=file:"$work/pulse.log" \
        --load="module-null-sink sink_name=$sink rate=48000 channels=2" \
        --load="module-native-protocol-unix auth-anonymous=1" </dev/null &
    started+=($!)
    if ! wait_for 100 pactl info; then
        echo "PulseAudio did not start:" >&2
        cat "$work/pulse.log" >&2
        return 1
    fi
    pactl set-default-sink "$sink"
}
