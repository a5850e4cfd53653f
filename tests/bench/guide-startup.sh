#!/usr/bin/env bash
# Start-up with a stored programme guide against without one. Two home
# folders hold the same list of 1,000 channels; in one, the guide of those
# channels (made by make-guide.py, 14 days) was imported by the player
# itself beforehand. Then the player is started on a local 1080p file with
# each home in turn, and bench_firstpicture times process start → first
# picture on screen. While the guide is imported, the GUI thread's answers
# to a D-Bus call are timed (gui-responsiveness.py): a stall of the event
# loop shows as a slow round trip. Not part of the test suite: run it by hand after a
# build, on an otherwise idle machine:
#
#   tests/bench/guide-startup.sh [RUNS] [GUIDE.xml.gz]
#
# Without a guide, the one guide-import.sh makes is made (and kept) in
# ${TMPDIR:-/tmp}/zentavo-bench-guide.xml.gz.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZENTAVO_BUILD_DIR:-$root/build}
player=$build/zentavo
probe=$build/tests/bench/bench_firstpicture
runs=${1:-9}
guide=${2:-${TMPDIR:-/tmp}/zentavo-bench-guide.xml.gz}
[ -x "$player" ] && [ -x "$probe" ] || { echo "build first (scripts/build.sh)" >&2; exit 1; }
if [ ! -s "$guide" ]; then
    echo "making $guide"
    python3 "$root/tests/bench/make-guide.py" --channels 1000 --days 14 | gzip -1 >"$guide.part" && mv "$guide.part" "$guide"
fi

# shellcheck source=../../scripts/test-servers.sh
source "$root/scripts/test-servers.sh"
begin_servers zentavo-guidestart
start_display 1920x1080x24 || exit 1
start_sound_server benchsink || exit 1
# A session bus of its own: the GUI thread's round trips are timed over it.
{ read -r DBUS_SESSION_BUS_ADDRESS; read -r bus_pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS
started+=("$bus_pid")

clip=$work/clip.mp4
ffmpeg -v error -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=10 -f lavfi -i sine=frequency=440:duration=10 \
    -c:v libx264 -preset veryfast -g 60 -c:a aac -shortest "$clip" || exit 1

# The guide over HTTP on 127.0.0.1, as a list's header names it.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$(dirname "$guide")" "$port" >"$work/http.log" 2>&1 &
started+=($!)
wait_for 100 curl -sf -o /dev/null -r 0-0 "http://127.0.0.1:$port/$(basename "$guide")" || { echo "no guide server" >&2; exit 1; }

make_list() { # header
    echo "#EXTM3U $1"
    for ((i = 1; i <= 1000; i++)) do
        printf '#EXTINF:-1 tvg-id="ch%04d.bench" group-title="Bench",Bench Channel %d\n' "$i" "$i"
        echo "http://127.0.0.1:9/ch$i.ts"
    done
}
with=$work/with-guide
without=$work/without-guide
mkdir -p "$with" "$without"
make_list "x-tvg-url=\"http://127.0.0.1:$port/$(basename "$guide")\"" >"$with/list.m3u"
make_list "" >"$without/list.m3u"

# Each home takes its list (and the one its guide) in a run of its own,
# ended as a user ends it.
stored() { # home, file
    [ -n "$(find "$1" -name "$2" -size +0 2>/dev/null)" ]
}
# While the player takes the guide (download and import), the GUI thread's
# round trips over D-Bus are timed, and for 10 s once it is stored.
prepare() { # home, file it has once ready
    HOME=$1 "$player" --verbose "$1/list.m3u" >"$1/prepare.log" 2>&1 &
    local pid=$!
    if [ "$2" = guide.sqlite ]; then
        wait_for 100 dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
            org.freedesktop.DBus.GetNameOwner string:org.mpris.MediaPlayer2.zentavo
        echo "GUI thread round trips during the import: $(python3 "$root/tests/bench/gui-responsiveness.py" "$1/.cache/*/*/guide/guide.sqlite" 180)"
        echo "GUI thread round trips after it:          $(python3 "$root/tests/bench/gui-responsiveness.py" /nonexistent 10)"
    fi
    wait_for 1200 stored "$1" "$2" || echo "$1: no $2 after two minutes" >&2
    sleep 3
    kill -TERM "$pid"
    wait "$pid"
}
prepare "$with" guide.sqlite
prepare "$without" iptvlist.txt
echo "stored guide: $(find "$with" -name guide.sqlite -printf '%s bytes\n')"

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
first_picture_ms() { # home
    HOME=$1 "$probe" --timeout 20 -- "$player" "$clip" 2>/dev/null | sed -n 's/.*elapsed_ms=\([0-9-]*\).*/\1/p'
}
: >"$work/with.ms"
: >"$work/without.ms"
for ((r = 0; r < runs; r++)) do
    first_picture_ms "$without" >>"$work/without.ms"
    first_picture_ms "$with" >>"$work/with.ms"
done
echo "| process start → first picture, local 1080p file, median of $runs | ms |"
echo "|---|---|"
echo "| 1,000 channels, no guide | $(median <"$work/without.ms") |"
echo "| 1,000 channels, their 14-day guide stored | $(median <"$work/with.ms") |"
echo "# all runs, without: $(tr '\n' ' ' <"$work/without.ms")"
echo "# all runs, with:    $(tr '\n' ' ' <"$work/with.ms")"
echo "# load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
