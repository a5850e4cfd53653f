#!/usr/bin/env bash
# The real program run unattended: with --quit-at-end it exits by itself
# when its item ends (0) or cannot be played (not 0), and --stats then
# writes one line of what it played. Needs a display and a sound server.
set -u
program=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
media=${ZENTAVO_TEST_MEDIA_DIR:-$home}
clip=$media/quit-at-end-2s.mp4

# Two seconds of a moving picture (50 pictures) and a tone.
if [ ! -s "$clip" ]; then
    ffmpeg -nostdin -hide_banner -loglevel error -y \
        -f lavfi -i testsrc2=size=320x240:rate=25:duration=2 \
        -f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 \
        -c:v libx264 -pix_fmt yuv420p -c:a aac "$clip.tmp.mp4" && mv "$clip.tmp.mp4" "$clip" || exit 1
fi

fail=0
check() { if ! eval "$1"; then echo "FAIL: $2"; fail=1; fi; }
field() { sed -n "s/.*zentavo-stats:.* $1=\([^ ]*\).*/\1/p" "$2" | tail -n 1; }

# The options may stand before or after the item.
log=$home/played.log
start=$(date +%s)
HOME=$home timeout 40 "$program" --quit-at-end "$clip" --stats >"$log" 2>&1
code=$?
took=$(($(date +%s) - start))
check '[ $code -eq 0 ]' "a played item ended with exit code $code (124: still running after 40 s)"
check '[ $took -le 20 ]' "the program took $took s to end a 2 s item"
check 'grep -q "zentavo-stats:" "$log"' "no statistics line"
decoded=$(field decoded "$log")
shown=$(field shown "$log")
early=$(field dropped_early "$log")
late=$(field dropped_late "$log")
check '[ "${decoded:-0}" -ge 45 ] && [ "${decoded:-0}" -le 50 ]' "decoded ${decoded:-none} of the 50 pictures"
# Every decoded picture is shown or counted as dropped.
check '[ "${shown:-0}" -gt 0 ] && [ $((shown + early + late)) -eq "$decoded" ]' \
    "shown ${shown:-none} + dropped ${early:-none}/${late:-none} is not the ${decoded:-none} decoded"
first=$(field first_picture_ms "$log")
check '[ "${first%.*}" -gt 0 ] 2>/dev/null' "no time of the first picture (${first:-none})"
cpu=$(field cpu_avg "$log")
check 'awk "BEGIN { exit !($cpu > 0) }" 2>/dev/null' "no average CPU (${cpu:-none})"
samples=$(field av_samples "$log")
check '[ "${samples:-0}" -gt 0 ]' "no A/V offset measured"
# Pictures of a 25 fps clip stay about 40 ms each on screen: the figures
# are per picture, not per repaint, and in milliseconds.
p50=$(field onscreen_ms_p50 "$log")
p95=$(field onscreen_ms_p95 "$log")
check 'awk "BEGIN { exit !($p50 >= 25 && $p50 <= 100 && $p95 >= $p50) }" 2>/dev/null' \
    "time on screen: median ${p50:-none} ms, 95th percentile ${p95:-none} ms"
# The options are not taken for the item to play.
check '! grep -q "playURL= \"--" "$log"' "an option was taken for the item"

# An item that cannot be opened ends the program too, with an error; and
# so does nothing to play at all (a new home folder has no last item).
fresh=$home/fresh
mkdir -p "$fresh"
for item in "http://127.0.0.1:9/nothing-listens-here.ts" "$home/no-such-file.mp4"; do
    missing=$home/missing.log
    HOME=$fresh timeout 40 "$program" --quit-at-end --stats "$item" >"$missing" 2>&1
    code=$?
    check '[ $code -ne 0 ] && [ $code -ne 124 ]' "$item gave exit code $code"
    check 'grep -q "zentavo-stats: decoded=0 " "$missing"' "no statistics line after $item"
done

# Without the options nothing of this is printed.
plain=$home/plain.log
HOME=$home timeout 5 "$program" "$clip" >"$plain" 2>&1
check '! grep -q "zentavo-stats:" "$plain"' "statistics printed without --stats"

if [ $fail -ne 0 ]; then
    echo "--- player output"; tail -n 30 "$log"
    exit 1
fi
echo "quit-at-end checks passed"
