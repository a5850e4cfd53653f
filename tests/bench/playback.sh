#!/usr/bin/env bash
# Playback cost and start time of the real player, side by side with mpv
# when it is installed. Not part of the test suite: run it by hand after a
# build, on an otherwise idle machine:
#
#   tests/bench/playback.sh [-m MEDIA_DIR] [-r RUNS] [-s SECTIONS] [-o OUTPUTS]
#     -m  where the generated media are kept between runs
#         (default build/bench-media)
#     -r  runs of each start-time figure (default 5; the median is printed)
#     -s  comma-separated sections: play, start, live, switch, zap, shift, av
#         (default all)
#     -o  comma-separated picture outputs Zentavo is measured with in the
#         play and start sections, one row each (opengl, raster; default:
#         the program's own choice)
#   ZENTAVO_BENCH_USER_CONF (environment): lines for the user.conf of the
#         player in the switch and zap sections (timeshift.minutes=0, say)
#
# It starts its own Xvfb (1920x1080, so the player's window is 960x540 and
# mpv is given the same size) and PulseAudio (null sink), generates its
# media with ffmpeg, and prints markdown tables:
#   play   each medium to its end: CPU seconds per media second (rusage of
#          the process), pictures never shown, max RSS. Zentavo counts from
#          its --stats line, which also gives how long its pictures stayed
#          on screen (95th percentile); mpv from its own drop counters.
#   start  process start to first picture on screen, local 1080p file.
#   live   the same for a live HTTP MPEG-TS channel (paced at its own
#          timestamps, joined between key frames, 2 s key-frame interval)
#          and a live HLS playlist on 127.0.0.1, also counted from when the
#          first key frame (or segment) reached the player.
#   switch a running player's channel changed again and again: from the
#          new stream's first key frame sent to its first picture.
#   zap    the same, the channel changed by Page Down in the window: from
#          the key and from the first key frame sent to the first picture.
#   shift  a live channel played for 40 s through the timeshift buffer, then
#          again and again Left (back by the shipped step, 5 s, inside the
#          buffer) and End (back to live): from the key to the first picture
#          after it.
#   av     A/V offset at the sound server, flash-and-beep clip, six runs
#          of each player: the screen and the sink's monitor recorded
#          together by ffmpeg, each flash paired with its beep.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZENTAVO_BUILD_DIR:-$root/build}
player=$build/zentavo
probe=$build/tests/bench/bench_firstpicture
media=$build/bench-media
runs=5
sections=play,start,live,switch,zap,shift,av
outputs=
while getopts "m:r:s:o:" opt; do
    case $opt in
    m) media=$OPTARG ;;
    r) runs=$OPTARG ;;
    s) sections=$OPTARG ;;
    o) outputs=$OPTARG ;;
    *) sed -n '2,17p' "$0" >&2; exit 2 ;;
    esac
done
[ -x "$player" ] || { echo "no player at $player: build first (scripts/build.sh)" >&2; exit 1; }
[ -x "$probe" ] || { echo "no $probe: build first" >&2; exit 1; }
for tool in ffmpeg ffprobe Xvfb pulseaudio pactl parec python3 /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
have_mpv=no
command -v mpv >/dev/null && have_mpv=yes
want() { [[ ",$sections," == *",$1,"* ]]; }
# The outputs to measure ("auto": no --vo, the program's own choice).
IFS=, read -r -a output_list <<<"${outputs:-auto}"
vo_args() { [ "$1" = auto ] || echo "--vo=$1"; }

# shellcheck source=../../scripts/test-servers.sh
source "$root/scripts/test-servers.sh"
begin_servers zentavo-playbench
# One cache folder for both players, kept for the whole run as a desktop
# user's is: the graphics driver keeps compiled shaders there. (Each
# Zentavo run has a home folder of its own, so that nothing is resumed;
# without this, mpv alone would find the caller's warm cache.)
export XDG_CACHE_HOME=$work/cache
start_display 1920x1080x24 -br || exit 1
start_sound_server benchsink || exit 1
parec --device=benchsink.monitor --latency-msec=20 --raw >/dev/null &
started+=($!)
pactl suspend-sink benchsink 1
pactl suspend-sink benchsink 0

echo "# $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "# zentavo $(git -C "$root" rev-parse --short HEAD 2>/dev/null); $(if [ $have_mpv = yes ]; then mpv --version | sed -n 1p; else echo 'mpv not installed'; fi)"

# ---- media -------------------------------------------------------------
mkdir -p "$media"
font=$(fc-match -f '%{file}' monospace 2>/dev/null)
counter="drawtext=fontfile=$font:text='%{frame_num}':fontsize=h/11:fontcolor=white:box=1:boxcolor=black:x=w/40:y=h/40"
make_video() { # file size seconds [extra ffmpeg arguments]
    local file=$1 size=$2 seconds=$3
    shift 3
    [ -s "$media/$file" ] && return 0
    echo "# making $file" >&2
    ffmpeg -nostdin -hide_banner -loglevel error -y \
        -f lavfi -i "testsrc2=size=$size:rate=30:duration=$seconds" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" \
        -vf "$counter" -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k \
        "$@" "$media/tmp-$file" && mv "$media/tmp-$file" "$media/$file"
}
make_video h720.mp4 1280x720 30 || exit 1
make_video h1080.mp4 1920x1080 30 || exit 1
make_video h1080.ts 1920x1080 30 || exit 1
make_video h2160.mp4 3840x2160 10 || exit 1
if [ ! -s "$media/a.mp3" ]; then
    ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=30" \
        -c:a libmp3lame -b:a 192k "$media/a.mp3" || exit 1
fi
# The live channel: a key frame every 2 s, a steady rate, 60 s long.
make_video live.ts 1920x1080 60 -g 60 -keyint_min 60 -sc_threshold 0 -b:v 4M -maxrate 4M -bufsize 2M || exit 1
if [ ! -s "$media/hls/seg029.ts" ]; then
    mkdir -p "$media/hls"
    ffmpeg -nostdin -hide_banner -loglevel error -y -i "$media/live.ts" -c copy -f hls -hls_time 2 \
        -hls_list_size 0 -hls_segment_filename "$media/hls/seg%03d.ts" "$media/hls/all.m3u8" || exit 1
fi

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
range() { sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { if (NR == 0) print "-"; else if (lo == hi) print lo; else print lo "–" hi }'; }

# mpv's drop counters, printed at its exit.
cat >"$work/drops.lua" <<'EOF'
local vo, dec = 0, 0
mp.observe_property("frame-drop-count", "number", function(_, v) if v then vo = v end end)
mp.observe_property("decoder-frame-drop-count", "number", function(_, v) if v then dec = v end end)
mp.register_event("shutdown", function()
    io.stderr:write(string.format("mpv-stats: dropped=%d\n", vo + dec))
end)
EOF
mpv_common=(--no-config --really-quiet --geometry=960x540+0+0 --ao=pulse --script="$work/drops.lua")
mpv_gl=(--vo=gpu --gpu-sw --gpu-context=x11egl)
mpv_x11=(--vo=x11)

# ---- play --------------------------------------------------------------
# Runs one player to the end; prints "cpu_per_s never_shown rss_mb" and,
# for Zentavo, the 95th percentile of its pictures' time on screen (ms).
play_zentavo() { # file seconds frames output
    local home out
    home=$(mktemp -d "$work/home.XXXXXX")
    out=$work/play.log
    # shellcheck disable=SC2046
    HOME=$home /usr/bin/time -f "rusage %U %S %M" "$player" $(vo_args "$4") --quit-at-end --stats "$media/$1" \
        >/dev/null 2>"$out"
    awk -v seconds="$2" -v frames="$3" '
        /^zentavo-stats:/ { for (i = 2; i <= NF; i++) { split($i, kv, "="); s[kv[1]] = kv[2] } }
        /^rusage / { cpu = $2 + $3; rss = $4 }
        END {
            shown = frames > 0 ? frames - s["shown"] : "-"
            p95 = frames > 0 ? s["onscreen_ms_p95"] : "-"
            printf "%.3f %s %.0f %s\n", cpu / seconds, shown, rss / 1024, p95
        }' "$out"
}
play_mpv() { # file seconds frames mpv-vo-arguments...
    local file=$1 seconds=$2 frames=$3 out=$work/mpv.log
    shift 3
    /usr/bin/time -f "rusage %U %S %M" mpv "${mpv_common[@]}" "$@" "$media/$file" >/dev/null 2>"$out"
    awk -v seconds="$seconds" -v frames="$frames" '
        /^mpv-stats:/ { split($2, kv, "="); dropped = kv[2] }
        /^rusage / { cpu = $2 + $3; rss = $4 }
        END { shown = (frames > 0) ? dropped : "-"; printf "%.3f %s %.0f\n", cpu / seconds, shown, rss / 1024 }' "$out"
}
if want play; then
    echo
    echo "| medium | Zentavo output | Zentavo CPU-s per media-s | mpv GL | mpv X11 | Zentavo pictures never shown | mpv GL | Zentavo max RSS MB | mpv GL | Zentavo p95 time on screen ms |"
    echo "|---|---|---|---|---|---|---|---|---|---|"
    while read -r file seconds frames label; do
        gc=- gd=- gr=- xc=-
        if [ $have_mpv = yes ]; then
            read -r gc gd gr < <(play_mpv "$file" "$seconds" "$frames" "${mpv_gl[@]}")
            read -r xc _ _ < <(play_mpv "$file" "$seconds" "$frames" "${mpv_x11[@]}")
        fi
        for output in "${output_list[@]}"; do
            read -r zc zd zr zp < <(play_zentavo "$file" "$seconds" "$frames" "$output")
            echo "| $label | $output | $zc | $gc | $xc | $zd of $frames | $gd | $zr | $gr | $zp |"
        done
    done <<EOF
h720.mp4 30 900 720p30 H.264, 30 s
h1080.mp4 30 900 1080p30 H.264, 30 s
h1080.ts 30 900 1080p30 MPEG-TS, 30 s
h2160.mp4 10 300 2160p30 H.264, 10 s
a.mp3 30 0 MP3, audio only, 30 s
EOF
    echo "# load after: $(cut -d' ' -f1-3 /proc/loadavg)"
fi

# ---- start -------------------------------------------------------------
# One start: prints "ms_from_process_start picture_time start_time".
first_picture() { # command...
    "$probe" --timeout 20 -- "$@" 2>/dev/null |
        sed -n 's/^start=\([0-9.]*\) picture=\([0-9.]*\) elapsed_ms=\([0-9-]*\).*/\3 \2 \1/p'
}
zentavo_cmd() { # item [output]
    local home
    home=$(mktemp -d "$work/home.XXXXXX")
    echo env "HOME=$home" "$player" $(vo_args "${2:-auto}") "$1"
}
start_row() { # label item output
    local z=() m=() i
    for ((i = 0; i < runs; i++)) do
        read -r ms _ _ < <(first_picture $(zentavo_cmd "$2" "$3"))
        [ -n "${ms:-}" ] && [ "$ms" -ge 0 ] && z+=("$ms")
        if [ $have_mpv = yes ]; then
            read -r ms _ _ < <(first_picture mpv "${mpv_common[@]}" "${mpv_gl[@]}" "$2")
            [ -n "${ms:-}" ] && [ "$ms" -ge 0 ] && m+=("$ms")
        fi
    done
    echo "| $1 | $3 | $(printf '%s\n' "${z[@]}" | median) ms | $(printf '%s\n' "${m[@]}" | median) ms |"
}
if want start; then
    echo
    echo "| start, median of $runs | Zentavo output | Zentavo | mpv GL |"
    echo "|---|---|---|---|"
    for output in "${output_list[@]}"; do
        start_row "local 1080p file, process start → first picture" "$media/h1080.mp4" "$output"
    done
fi

# ---- live --------------------------------------------------------------
port=
start_live_server() {
    [ -n "$port" ] && return 0
    python3 "$root/tests/bench/live-server.py" --ts "$media/live.ts" --hls "$media/hls" \
        --log "$work/live.log" --port-file "$work/port" --seconds 900 &
    started+=($!)
    wait_for 100 test -s "$work/port" || { echo "the live server did not start" >&2; exit 1; }
    port=$(cat "$work/port")
}
if want live; then
    start_live_server
    # Prints "from_process_start from_first_key_frame" in ms.
    live_once() { # event url command...
        local event=$1 url=$2 ms picture start key
        shift 2
        : >"$work/live.log"
        read -r ms picture start < <(first_picture "$@" "$url")
        [ -n "${ms:-}" ] && [ "$ms" -ge 0 ] || return 0
        key=$(awk -v e="$event" '$2 == e { print $1; exit }' "$work/live.log")
        [ -n "$key" ] || return 0
        awk -v ms="$ms" -v p="$picture" -v k="$key" 'BEGIN { printf "%d %d\n", ms, (p - k) * 1000 }'
    }
    live_row() { # label event path
        local zs=() zk=() ms=() mk=() i a b
        for ((i = 0; i < runs; i++)) do
            read -r a b < <(live_once "$2" "http://127.0.0.1:$port$3" $(zentavo_cmd ""))
            [ -n "${a:-}" ] && zs+=("$a") && zk+=("$b")
            if [ $have_mpv = yes ]; then
                read -r a b < <(live_once "$2" "http://127.0.0.1:$port$3" mpv "${mpv_common[@]}" "${mpv_gl[@]}")
                [ -n "${a:-}" ] && ms+=("$a") && mk+=("$b")
            fi
        done
        echo "| $1 | $(printf '%s\n' "${zs[@]}" | median) ms / $(printf '%s\n' "${zk[@]}" | median) ms | $(printf '%s\n' "${ms[@]}" | median) ms / $(printf '%s\n' "${mk[@]}" | median) ms |"
    }
    echo
    echo "| live start, median of $runs: first picture / after the first key frame or segment arrived | Zentavo | mpv GL |"
    echo "|---|---|---|"
    live_row "live HTTP MPEG-TS" ts-keyframe /live.ts
    live_row "live HLS" hls-segment /hls/live.m3u8
fi

# A home folder for the switch and zap sections' player. ZENTAVO_BENCH_USER_CONF:
# lines for its user.conf (timeshift.minutes=0, say).
bench_home() {
    local home
    home=$(mktemp -d "$work/home.XXXXXX")
    if [ -n "${ZENTAVO_BENCH_USER_CONF:-}" ]; then
        mkdir -p "$home/.config/zentavo/etc"
        printf '%s\n' "$ZENTAVO_BENCH_USER_CONF" >"$home/.config/zentavo/etc/user.conf"
    fi
    echo "$home"
}

# ---- switch ------------------------------------------------------------
# One running player, its channel changed again and again: a second start
# with another address hands it over to the first (the one-instance rule),
# which closes the channel it plays and opens the new one. Each switch is
# timed from the moment the server sent the new connection's first key frame
# to the player's own "first picture shown" (both on the monotonic clock),
# and from the handover.
if want switch; then
    start_live_server
    # A session bus of its own, for the handover.
    { read -r DBUS_SESSION_BUS_ADDRESS; read -r bus_pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
    export DBUS_SESSION_BUS_ADDRESS
    started+=("$bus_pid")
    home=$(bench_home)
    : >"$work/live.log"
    HOME=$home "$player" --verbose "http://127.0.0.1:$port/live.ts?channel=0" >"$work/switch.log" 2>&1 &
    switch_pid=$!
    pictures_at_least() { [ "$(grep -c 'first picture shown at' "$work/switch.log")" -ge "$1" ]; }
    wait_for 200 pictures_at_least 1 || { echo "no first picture of the first channel" >&2; }
    : >"$work/switches"
    for ((i = 1; i <= runs; i++)) do
        sleep 2.5
        asked=$(python3 -c 'import time; print("%.6f" % time.monotonic())')
        HOME=$home "$player" "http://127.0.0.1:$port/live.ts?channel=$i" >/dev/null 2>&1
        wait_for 100 pictures_at_least $((i + 1)) || continue
        picture=$(sed -n 's/.*first picture shown at \([0-9.]*\).*/\1/p' "$work/switch.log" | sed -n "$((i + 1))p")
        key=$(awk -v t="$asked" '$2 == "ts-keyframe" && $1 > t { print $1; exit }' "$work/live.log")
        [ -n "$key" ] && awk -v p="$picture" -v k="$key" -v a="$asked" \
            'BEGIN { printf "%d %d\n", (p - k) * 1000, (p - a) * 1000 }' >>"$work/switches"
    done
    kill "$switch_pid" 2>/dev/null
    wait "$switch_pid" 2>/dev/null
    echo
    echo "| channel switch in the running player, live HTTP MPEG-TS, $(wc -l <"$work/switches") of $runs switches | median | range |"
    echo "|---|---|---|"
    echo "| first key frame sent → first picture | $(cut -d' ' -f1 "$work/switches" | median) ms | $(cut -d' ' -f1 "$work/switches" | range) ms |"
    echo "| handover asked → first picture | $(cut -d' ' -f2 "$work/switches" | median) ms | $(cut -d' ' -f2 "$work/switches" | range) ms |"
fi

# ---- zap ---------------------------------------------------------------
# As above, the channel changed by Page Down on the player's window: the
# channels of a list, each a connection of its own to the live server.
# Timed from the key (sent by xdotool, press and release) and from the new
# connection's first key frame to the first picture.
if want zap; then
    command -v xdotool >/dev/null || { echo "xdotool is missing" >&2; exit 1; }
    start_live_server
    home=$(bench_home)
    {
        echo "#EXTM3U"
        for ((i = 0; i <= runs; i++)) do
            echo "#EXTINF:-1 group-title=\"Bench\",Channel $i"
            echo "http://127.0.0.1:$port/live.ts?channel=$((100 + i))"
        done
    } >"$home/bench.m3u"
    HOME=$home "$player" --verbose "$home/bench.m3u" >"$work/zap.log" 2>&1 &
    zap_pid=$!
    zap_pictures_at_least() { [ "$(grep -c 'first picture shown at' "$work/zap.log")" -ge "$1" ]; }
    wait_for 200 zap_pictures_at_least 1 || { echo "no first picture of the first channel" >&2; }
    window=$(xdotool search --onlyvisible --pid "$zap_pid" 2>/dev/null | tail -n 1)
    : >"$work/zaps"
    for ((i = 1; i <= runs; i++)) do
        sleep 2.5
        [ -n "$window" ] || break
        xdotool windowfocus --sync "$window" 2>/dev/null
        asked=$(python3 -c 'import time; print("%.6f" % time.monotonic())')
        xdotool key Next
        wait_for 100 zap_pictures_at_least $((i + 1)) || continue
        picture=$(sed -n 's/.*first picture shown at \([0-9.]*\).*/\1/p' "$work/zap.log" | sed -n "$((i + 1))p")
        key=$(awk -v t="$asked" '$2 == "ts-keyframe" && $1 > t { print $1; exit }' "$work/live.log")
        connect=$(awk -v t="$asked" '$2 == "ts-connect" && $1 > t { print $1; exit }' "$work/live.log")
        [ -n "$key" ] && [ -n "$connect" ] && awk -v p="$picture" -v k="$key" -v a="$asked" -v c="$connect" \
            'BEGIN { printf "%d %d %d\n", (p - k) * 1000, (p - a) * 1000, (c - a) * 1000 }' >>"$work/zaps"
    done
    kill "$zap_pid" 2>/dev/null
    wait "$zap_pid" 2>/dev/null
    echo
    echo "| Page Down in the running player, live HTTP MPEG-TS, $(wc -l <"$work/zaps") of $runs keys | median | range |"
    echo "|---|---|---|"
    echo "| first key frame sent → first picture | $(cut -d' ' -f1 "$work/zaps" | median) ms | $(cut -d' ' -f1 "$work/zaps" | range) ms |"
    echo "| key → first picture | $(cut -d' ' -f2 "$work/zaps" | median) ms | $(cut -d' ' -f2 "$work/zaps" | range) ms |"
    echo "| key → connection to the new channel | $(cut -d' ' -f3 "$work/zaps" | median) ms | $(cut -d' ' -f3 "$work/zaps" | range) ms |"
fi

# ---- shift -------------------------------------------------------------
if want shift; then
    command -v xdotool >/dev/null || { echo "xdotool is missing" >&2; exit 1; }
    start_live_server
    home=$(bench_home)
    HOME=$home "$player" --verbose "http://127.0.0.1:$port/live.ts?channel=300" >"$work/shift.log" 2>&1 &
    shift_pid=$!
    shift_pictures_at_least() { [ "$(grep -c 'picture after a seek shown at' "$work/shift.log")" -ge "$1" ]; }
    wait_for 200 grep -q 'first picture shown at' "$work/shift.log" || echo "no first picture of the channel" >&2
    window=$(xdotool search --onlyvisible --pid "$shift_pid" 2>/dev/null | tail -n 1)
    sleep 40
    : >"$work/shifts"
    shown=0
    for ((i = 1; i <= runs; i++)) do
        for key in Left End; do
            [ -n "$window" ] || break 2
            xdotool windowfocus --sync "$window" 2>/dev/null
            asked=$(python3 -c 'import time; print("%.6f" % time.monotonic())')
            xdotool key "$key"
            shown=$((shown + 1))
            if wait_for 100 shift_pictures_at_least "$shown"; then
                picture=$(sed -n 's/.*picture after a seek shown at \([0-9.]*\).*/\1/p' "$work/shift.log" | sed -n "${shown}p")
                awk -v p="$picture" -v a="$asked" -v k="$key" 'BEGIN { printf "%s %d\n", k, (p - a) * 1000 }' >>"$work/shifts"
            else
                shown=$(grep -c 'picture after a seek shown at' "$work/shift.log")
            fi
            sleep 3
        done
    done
    kill "$shift_pid" 2>/dev/null
    wait "$shift_pid" 2>/dev/null
    # Kept to check where each key went ("timeshift: to … from the key frame of …").
    cp "$work/shift.log" "${TMPDIR:-/tmp}/zentavo-bench-shift.log"
    echo
    echo "| timeshift, live HTTP MPEG-TS (key frames 2 s apart), $runs of each key | median | range |"
    echo "|---|---|---|"
    echo "| Left (back 5 s): key → first picture | $(awk '$1 == "Left" { print $2 }' "$work/shifts" | median) ms | $(awk '$1 == "Left" { print $2 }' "$work/shifts" | range) ms |"
    echo "| End (back to live): key → first picture | $(awk '$1 == "End" { print $2 }' "$work/shifts" | median) ms | $(awk '$1 == "End" { print $2 }' "$work/shifts" | range) ms |"
fi

# ---- av ----------------------------------------------------------------
# Both players play a clip that flashes white for one picture and beeps at
# the start of every second. ffmpeg grabs the middle of the picture from the
# screen (200 grabs a second) and records the sink's monitor; both inputs are
# stamped on the wall clock, the sound corrected by the server's latency.
# Each flash is paired with the nearest beep; the first, the start, is left
# out.
if want av; then
    if [ ! -s "$media/flash-beep.mkv" ]; then
        ffmpeg -nostdin -hide_banner -loglevel error -y \
            -f lavfi -i "color=c=black:size=320x240:rate=25:duration=10,drawbox=c=white:t=fill:enable='lt(mod(n\,25)\,1)'" \
            -f lavfi -i "aevalsrc=if(lt(mod(t\,1)\,0.05)\,0.5*sin(2*PI*1000*t)\,0):s=48000:d=10" \
            -c:v libx264 -g 25 -c:a pcm_s16le "$media/flash-beep.mkv" || exit 1
    fi
    cat >"$work/avpairs.py" <<'PY'
import re, sys
def read(path, key, per_second):
    out, t = [], None
    for line in open(path):
        m = re.match(r"frame:\d+\s+pts:(\d+)", line)
        if m:
            t = int(m.group(1)) / per_second
        elif key in line:
            v = line.split("=")[1].strip()
            out.append((t, -999.0 if "inf" in v else float(v)))
    return out
flashes, beeps, last, previous = [], [], -9.0, 0.0
for t, y in read(sys.argv[1], "YAVG", 1e6):
    if y > 128 and previous <= 128:
        flashes.append(t)
    previous = y
for t, peak in read(sys.argv[2], "Peak_level", 48000):
    if peak > -20:
        if t - last > 0.5:
            beeps.append(t)
        last = t
for f in flashes[1:]:
    if beeps:
        b = min(beeps, key=lambda b: abs(b - f))
        if abs(f - b) < 0.5:
            print("%.1f" % ((f - b) * 1000))
PY
    av_run() { # name player-command...
        local name=$1 home grab
        shift
        home=$(mktemp -d "$work/home.XXXXXX")
        ffmpeg -nostdin -hide_banner -loglevel error -y -copyts \
            -thread_queue_size 1024 -f x11grab -framerate 200 -video_size 32x32 -grab_x 464 -grab_y 254 -t 13 -i "$DISPLAY" \
            -thread_queue_size 1024 -f pulse -fragment_size 960 -t 13 -i benchsink.monitor \
            -map 0:v -vf "signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=$work/v.txt" -f null - \
            -map 1:a -af "astats=metadata=1:reset=1:length=0.002,ametadata=print:key=lavfi.astats.Overall.Peak_level:file=$work/a.txt" \
            -f null - &
        grab=$!
        sleep 0.5
        HOME=$home "$@" "$media/flash-beep.mkv" >/dev/null 2>&1
        wait "$grab"
        python3 "$work/avpairs.py" "$work/v.txt" "$work/a.txt" >"$work/av-$name-run"
        [ -s "$work/av-$name-run" ] && median <"$work/av-$name-run" >>"$work/av-$name-medians"
        cat "$work/av-$name-run" >>"$work/av-$name-all"
    }
    iqr() { sort -g | awk '{ v[NR] = $1 } END { if (NR < 4) print "-"; else print v[int(NR * 3 / 4) + 1] - v[int(NR / 4) + 1] }'; }
    rm -f "$work"/av-*
    for ((i = 0; i < 6; i++)) do
        for output in "${output_list[@]}"; do
            # shellcheck disable=SC2046
            av_run "zentavo-$output" "$player" $(vo_args "$output") --quit-at-end
        done
        [ $have_mpv = yes ] && av_run mpv mpv "${mpv_common[@]}" "${mpv_gl[@]}"
    done
    echo
    echo "| A/V offset, picture minus sound at the sink, 6 runs | per-run medians | median | pooled IQR |"
    echo "|---|---|---|---|"
    for name in "${output_list[@]/#/zentavo-}" mpv; do
        [ -s "$work/av-$name-medians" ] || continue
        echo "| $name | $(tr '\n' ' ' <"$work/av-$name-medians")ms | $(median <"$work/av-$name-medians") ms | $(iqr <"$work/av-$name-all") ms |"
    done
fi
echo "# load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
