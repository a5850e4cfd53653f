#!/usr/bin/env bash
# What the timeshift buffer costs: the real player plays the same 1080p live
# channel (UDP MPEG-TS from 127.0.0.1, about 10 Mbit/s) with the buffer on
# and with it off, one after the other in the same run, and the CPU time of
# its process is measured over the same stretch of playing. Not part of the
# test suite: run it by hand after a build, on an otherwise idle machine.
#
#   tests/bench/timeshift-cost.sh [-s SECONDS] [-w WARMUP] [-r MBITS] [-n ROUNDS]
#     -s  seconds measured in each mode (default 30)
#     -w  seconds played before measuring (default 5)
#     -r  stream rate in Mbit/s (default 10)
#     -n  rounds of on/off (default 2; the modes alternate)
#
# It starts its own Xvfb and PulseAudio (null sink), a sender bounded in
# time, and each player in a fresh home folder; all are stopped at the end.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZENTAVO_BUILD_DIR:-$root/build}
player=$build/zentavo

seconds=30 warmup=5 rate=10 rounds=2
while getopts "s:w:r:n:" opt; do
    case $opt in
    s) seconds=$OPTARG ;;
    w) warmup=$OPTARG ;;
    r) rate=$OPTARG ;;
    n) rounds=$OPTARG ;;
    *) sed -n '2,14p' "$0" >&2; exit 2 ;;
    esac
done
[ -x "$player" ] || { echo "no player at $player: build first (scripts/build.sh)" >&2; exit 1; }
for tool in ffmpeg Xvfb pulseaudio pactl; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/deps.sh --test)" >&2; exit 1; }
done

# shellcheck source=../../scripts/test-servers.sh
source "$root/scripts/test-servers.sh"
begin_servers zentavo-bench

start_display || exit 1
start_sound_server benchsink || exit 1

# Ten seconds of a moving 1080p picture at a constant rate and a tone, looped.
stream=$work/stream.ts
ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=10 \
    -f lavfi -i sine=frequency=440:sample_rate=48000:duration=10 \
    -c:v mpeg2video -b:v "${rate}M" -minrate "${rate}M" -maxrate "${rate}M" -bufsize "$((rate / 2 + 1))M" \
    -g 12 -c:a mp2 -b:a 128k "$stream" || exit 1

port=
for _ in $(seq 1 50); do
    candidate=$((20000 + RANDOM % 40000))
    if ! command -v ss >/dev/null || ! ss -Hlun "sport = :$candidate" | grep -q .; then
        port=$candidate
        break
    fi
done
[ -n "$port" ] || { echo "no free UDP port found" >&2; exit 1; }
total=$((rounds * 2 * (warmup + seconds + 5) + 60))
ffmpeg -nostdin -hide_banner -loglevel error -re -stream_loop -1 -i "$stream" \
    -t "$total" -c copy -flush_packets 0 -f mpegts "udp://127.0.0.1:$port?pkt_size=1316" </dev/null &
started+=($!)

# CPU seconds (user + system) of a process so far.
cpu() { awk -v hz="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15) / hz }' "/proc/$1/stat" 2>/dev/null; }

# Plays the channel with timeshift.minutes=$1; prints "CPU seconds, cache KiB".
measure() {
    local minutes=$1 home=$work/home-$1-$RANDOM
    mkdir -p "$home/.config/zentavo/data" "$home/.config/zentavo/state" "$home/.config/zentavo/etc"
    printf 'name=udp-bench\nurl=udp://127.0.0.1:%s\n' "$port" >"$home/.config/zentavo/data/lastplay.txt"
    touch "$home/.config/zentavo/state/normal_shutdown"
    printf 'timeshift.minutes=%s\n' "$minutes" >"$home/.config/zentavo/etc/user.conf"
    HOME=$home "$player" >"$work/player-$minutes.log" 2>&1 &
    local pid=$!
    sleep "$warmup"
    kill -0 "$pid" 2>/dev/null || { echo "the player ended" >&2; tail "$work/player-$minutes.log" >&2; exit 1; }
    local before after
    before=$(cpu "$pid")
    sleep "$seconds"
    after=$(cpu "$pid")
    local disk
    disk=$(du -sk "$home/.cache" 2>/dev/null | cut -f1)
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    awk -v a="$before" -v b="$after" -v d="${disk:-0}" 'BEGIN { printf "%.2f %d\n", b - a, d }'
}

echo "1080p MPEG-2 at ${rate} Mbit/s over UDP; ${seconds} s measured after ${warmup} s of playing"
printf '| round | buffer | CPU s | CPU s per s | cache KiB |\n|---|---|---|---|---|\n'
on_sum=0 off_sum=0
for ((round = 1; round <= rounds; round++)); do
    # Alternating which goes first, so neither always meets a warmer cache.
    if ((round % 2)); then order="60 0"; else order="0 60"; fi
    for minutes in $order; do
        read -r used disk < <(measure "$minutes")
        label=$([ "$minutes" = 0 ] && echo off || echo on)
        printf '| %d | %s | %.2f | %.3f | %s |\n' "$round" "$label" "$used" \
            "$(awk -v u="$used" -v s="$seconds" 'BEGIN { print u / s }')" "$disk"
        if [ "$minutes" = 0 ]; then off_sum=$(awk -v a="$off_sum" -v b="$used" 'BEGIN { print a + b }')
        else on_sum=$(awk -v a="$on_sum" -v b="$used" 'BEGIN { print a + b }'); fi
    done
done
awk -v on="$on_sum" -v off="$off_sum" 'BEGIN { printf "buffer on / off: %.2f / %.2f CPU s = %.3f\n", on, off, on / off }'
