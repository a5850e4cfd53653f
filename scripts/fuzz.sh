#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# into build-fuzz/ and runs each for a set time, starting from the seed corpus
# in tests/fuzz/corpus. New inputs go to build-fuzz/corpus, findings
# (crash-*, leak-*, timeout-*) to build-fuzz/findings.
#   scripts/fuzz.sh [seconds per target, default 60] [target...]
#   scripts/fuzz.sh --runs N [target...]     each target until N executions
# Targets: configfile textlist m3u address charset epg
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZENTAVO_FUZZ_BUILD_DIR:-$root/build-fuzz}
limit=(-max_total_time="${1:-60}")
what="${1:-60} s"
if [ "${1:-}" = --runs ]; then
    limit=(-runs="$2" -max_total_time=0)
    what="a run of $2"
    shift
fi
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(configfile textlist m3u address charset epg)

"$root/scripts/deps.sh" --fuzz || exit 1
if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DZENTAVO_FUZZ=ON -DBUILD_TESTING=OFF \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# The machine's builds share one lock.
flock /tmp/zentavo-build.lock cmake --build "$build" --parallel "$(nproc)" \
    --target $(printf "fuzz_%s " "${targets[@]}") >"$build/build.log" || { tail -30 "$build/build.log"; exit 1; }

mkdir -p "$build/findings"
status=0
for t in "${targets[@]}"; do
    work="$build/corpus/$t"
    mkdir -p "$work"
    log="$build/fuzz_$t.log"
    set +e
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "$build/tests/fuzz/fuzz_$t" "${limit[@]}" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/findings/$t-" \
        "$work" "$root/tests/fuzz/corpus/$t" >"$log" 2>&1
    rc=$?
    set -e
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    if [ $rc -eq 0 ]; then
        secs=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
        echo "fuzz_$t: ${runs:-?} executions ($what) in ${secs:-?} s, coverage ${cov:-?}, no findings"
    else
        echo "fuzz_$t: FINDING after ${runs:-?} executions (exit $rc), see $log"
        status=1
    fi
done
exit $status
