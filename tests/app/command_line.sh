#!/usr/bin/env bash
# The program's command line: help, version, mistakes (status 2), the
# options that change what plays, and the log: quiet unless asked for.
# Needs a display and a sound server.
set -u
program=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
media=${ZENTAVO_TEST_MEDIA_DIR:-$home}
mkdir -p "$media"
clip=$media/command-line-2s-g10.mp4
if [ ! -s "$clip" ]; then
    ffmpeg -nostdin -hide_banner -loglevel error -y \
        -f lavfi -i testsrc2=size=320x240:rate=25:duration=2 \
        -f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 \
        -c:v libx264 -g 10 -pix_fmt yuv420p -c:a aac "$clip.tmp.mp4" && mv "$clip.tmp.mp4" "$clip" || exit 1
fi
# Lines marked with their kind and category, so debug lines can be told apart.
export QT_MESSAGE_PATTERN='%{type} %{category}: %{message}'
unset QT_LOGGING_RULES

fail=0
check() { if ! eval "$1"; then echo "FAIL: $2"; fail=1; fi; }
# Each run in a home folder the player has not seen, unless KEEP=1.
run() {
    [ "${KEEP:-}" = 1 ] || rm -rf "$home/.config"
    HOME=$home timeout 40 "$program" "$@" >"$home/out.log" 2>&1
    echo $?
}

code=$(run --version)
check '[ $code -eq 0 ] && grep -qx "zentavo 1.7.6" "$home/out.log"' "--version: status $code, $(head -c 200 "$home/out.log")"
code=$(run --help)
check '[ $code -eq 0 ]' "--help: status $code"
for option in --fullscreen --start --volume --no-resume --quit-at-end --stats --verbose --new-window --vo; do
    check 'grep -q -- "$option" "$home/out.log"' "--help does not name $option"
done

# Mistakes: a clear message and status 2, before any window.
while IFS='|' read -r arguments message; do
    # shellcheck disable=SC2086
    code=$(run $arguments)
    check '[ $code -eq 2 ]' "'$arguments' gave status $code"
    check 'grep -qi -- "$message" "$home/out.log"' "'$arguments' did not say '$message': $(head -c 300 "$home/out.log")"
done <<'CASES'
--no-such-option|Unknown option 'no-such-option'
--volume 101|--volume needs a level from 0 to 100
--volume loud|--volume needs a level from 0 to 100
--start -3|--start needs a number of seconds
--start|Missing value after '--start'
--vo=vulkan|--vo needs auto, opengl or raster
CASES

# Played to the end without options to speak of: not one debug line.
code=$(run --quit-at-end "$clip")
check '[ $code -eq 0 ]' "playing to the end: status $code"
# A clean file gives no warning either: nothing is printed at all.
check '[ ! -s "$home/out.log" ]' "printed without --verbose: $(head -n 5 "$home/out.log")"
# --verbose: the detail of every part of the player.
code=$(run --quit-at-end --verbose "$clip")
check '[ $code -eq 0 ]' "playing with --verbose: status $code"
check 'grep -q "^Input #0" "$home/out.log"' "--verbose did not print the media library's account of the input"
for category in app config engine audio video ui; do
    check 'grep -q "^debug zentavo\.$category:" "$home/out.log"' "--verbose printed nothing of zentavo.$category"
done
# One part alone, through the logging rules.
rm -rf "$home/.config"
QT_LOGGING_RULES='zentavo.audio.debug=true' HOME=$home timeout 40 "$program" --quit-at-end "$clip" >"$home/out.log" 2>&1
check 'grep -q "^debug zentavo\.audio:" "$home/out.log" && ! grep -q "^debug zentavo\.engine:" "$home/out.log"' \
    "QT_LOGGING_RULES did not pick the audio lines alone"

# Where playing starts, told by how many of the 50 pictures are decoded
# (a key picture every 10): --start 1 skips the first second; a place saved
# by the last run is resumed, unless --no-resume.
decodedAfter() {
    local code
    code=$(KEEP=1 run --quit-at-end --stats "$@")
    [ "$code" -eq 0 ] || { echo "status-$code"; return; }
    sed -n 's/.*zentavo-stats: decoded=\([0-9]*\).*/\1/p' "$home/out.log" | tail -n 1
}
saveOneSecond() {
    local state=$home/.config/zentavo/state/playstate
    mkdir -p "$state"
    printf 'pos=1\n' >"$state/$(printf '%s' "$clip" | md5sum | cut -d' ' -f1)"
}
while IFS='|' read -r saved options low high; do
    rm -rf "$home/.config"
    [ "$saved" = yes ] && saveOneSecond
    # shellcheck disable=SC2086
    decoded=$(decodedAfter $options "$clip")
    check '[ "$decoded" -ge "$low" ] 2>/dev/null && [ "$decoded" -le "$high" ]' \
        "saved place $saved, options '$options': decoded $decoded pictures, not $low to $high"
done <<'CASES'
no|--start 1|20|35
yes||20|35
yes|--no-resume|45|50
CASES

if [ $fail -ne 0 ]; then
    echo "--- last output"; tail -n 30 "$home/out.log"
    exit 1
fi
echo "command line checks passed"
