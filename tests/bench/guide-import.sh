#!/usr/bin/env bash
# Guide import side by side with its lower bounds, on one gzip guide made by
# make-guide.py: zcat alone, zcat into xmllint's streaming parser, and
# bench_epgimport against a list of all its channels and of a fifth of them.
# Not part of the test suite: run it by hand after a build.
#
#   tests/bench/guide-import.sh [GUIDE.xml.gz]
#
# Without a guide, one of 1,000 channels x 14 days is made (and kept) in
# ${TMPDIR:-/tmp}/zentavo-bench-guide.xml.gz.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZENTAVO_BUILD_DIR:-$root/build}
guide=${1:-${TMPDIR:-/tmp}/zentavo-bench-guide.xml.gz}

if [ ! -s "$guide" ]; then
    echo "making $guide"
    python3 "$root/tests/bench/make-guide.py" --channels 1000 --days 14 | gzip -1 > "$guide.part"
    mv "$guide.part" "$guide"
fi
echo "guide: $(stat -c %s "$guide") bytes compressed, $(zcat "$guide" | wc -c) bytes plain"

# Seconds of wall time of a command, its output dropped.
timed() {
    local start end
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
}

echo "zcat:                      $(timed zcat "$guide") s"
echo "zcat | xmllint --stream:   $(timed bash -c "zcat '$guide' | xmllint --stream --noout -") s"
for channels in 1000 200; do
    echo "import, $channels channels: $("$build/tests/bench/bench_epgimport" "$guide" "$channels")"
done
