#!/usr/bin/env bash
# Memory of the real player while a live stream is paused: a UDP MPEG-TS
# stream at about 10 Mbit/s from 127.0.0.1 plays in zentavo, is paused after
# a few seconds (the space key), and the player's resident memory is
# sampled for a while. Prints one table row per sample and a summary.
# Not part of the test suite: run it by hand after a build.
#
#   tests/bench/paused-udp-memory.sh [-s SECONDS] [-i INTERVAL] [-p PLAY] [-r MBITS] [-t MINUTES]
#     -s  how long to stay paused and sample (default 120)
#     -i  seconds between samples (default 5)
#     -p  seconds played before the pause (default 5)
#     -r  stream rate in Mbit/s (default 10)
#     -t  timeshift.minutes of the player (default: the shipped setting;
#         0 keeps the paused stream in the packet queues instead of on disk)
#
# It starts its own Xvfb and PulseAudio (null sink), a sender bounded in
# time, and the player in a fresh home folder; all are stopped at the end.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZENTAVO_BUILD_DIR:-$root/build}
player=$build/zentavo

seconds=120 interval=5 play=5 rate=10 timeshift=
while getopts "s:i:p:r:t:" opt; do
    case $opt in
    s) seconds=$OPTARG ;;
    i) interval=$OPTARG ;;
    p) play=$OPTARG ;;
    r) rate=$OPTARG ;;
    t) timeshift=$OPTARG ;;
    *) sed -n '2,15p' "$0" >&2; exit 2 ;;
    esac
done
[ -x "$player" ] || { echo "no player at $player: build first (scripts/build.sh)" >&2; exit 1; }
for tool in ffmpeg Xvfb pulseaudio pactl xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/deps.sh --test)" >&2; exit 1; }
done

# shellcheck source=../../scripts/test-servers.sh
source "$root/scripts/test-servers.sh"
begin_servers zentavo-bench

# A display and a sound server of our own.
start_display || exit 1
start_sound_server benchsink || exit 1

# Ten seconds of a moving picture at a constant rate and a tone, looped.
stream=$work/stream.ts
ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i testsrc2=size=640x360:rate=25:duration=10 \
    -f lavfi -i sine=frequency=440:sample_rate=48000:duration=10 \
    -c:v mpeg2video -b:v "${rate}M" -minrate "${rate}M" -maxrate "${rate}M" -bufsize "$((rate / 2 + 1))M" \
    -g 12 -c:a mp2 -b:a 128k "$stream" || exit 1

# A UDP port nothing listens on (checked when ss is there).
port=
for _ in $(seq 1 50); do
    candidate=$((20000 + RANDOM % 40000))
    if ! command -v ss >/dev/null || ! ss -Hlun "sport = :$candidate" | grep -q .; then
        port=$candidate
        break
    fi
done
[ -n "$port" ] || { echo "no free UDP port found" >&2; exit 1; }
# Bounded: it stops by itself a minute after the run should have ended.
ffmpeg -nostdin -hide_banner -loglevel error -re -stream_loop -1 -i "$stream" \
    -t $((play + seconds + 60)) -c copy -flush_packets 0 -f mpegts \
    "udp://127.0.0.1:$port?pkt_size=1316" </dev/null &
started+=($!)

# The player resumes the "last item": the stream.
home=$work/home
mkdir -p "$home/.config/zentavo/data" "$home/.config/zentavo/state"
printf 'name=udp-bench\nurl=udp://127.0.0.1:%s\n' "$port" >"$home/.config/zentavo/data/lastplay.txt"
touch "$home/.config/zentavo/state/normal_shutdown"
if [ -n "$timeshift" ]; then
    mkdir -p "$home/.config/zentavo/etc"
    printf 'timeshift.minutes=%s\n' "$timeshift" >"$home/.config/zentavo/etc/user.conf"
fi
HOME=$home "$player" >"$work/player.log" 2>&1 &
pid=$!
started+=($pid)
window=
for _ in $(seq 1 150); do
    window=$(xdotool search --all --pid "$pid" --name '^Zentavo \(' 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "the player showed no window" >&2; tail "$work/player.log" >&2; exit 1; }

rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null; }

sleep "$play"
kill -0 "$pid" 2>/dev/null || { echo "the player ended" >&2; tail "$work/player.log" >&2; exit 1; }
playing=$(rss)
xdotool windowfocus --sync "$window" key --clearmodifiers space
echo "stream: ${rate} Mbit/s on udp://127.0.0.1:$port; timeshift.minutes=${timeshift:-shipped};" \
    "played ${play} s (RSS ${playing} KiB), then paused"
printf '%8s %12s %12s\n' "paused_s" "rss_kib" "growth_kib"
first=$(rss)
last=$first
start=$(date +%s.%N)
for ((t = 0; t <= seconds; t += interval)); do
    now=$(date +%s.%N)
    wait=$(awk -v s="$start" -v t="$t" -v n="$now" 'BEGIN { w = s + t - n; print (w > 0 ? w : 0) }')
    sleep "$wait"
    last=$(rss)
    [ -n "$last" ] || { echo "the player ended" >&2; tail "$work/player.log" >&2; exit 1; }
    printf '%8d %12d %12d\n' "$t" "$last" "$((last - first))"
done
awk -v a="$first" -v b="$last" -v s="$seconds" \
    'BEGIN { printf "paused %d s: %d -> %d KiB, %+d KiB (%.1f KiB/s)\n", s, a, b, b - a, (b - a) / s }'
# Where the paused stream went instead, when the buffer is on.
echo "cache on disk at the end: $(du -sk "$home/.cache" 2>/dev/null | cut -f1) KiB"
