#!/usr/bin/env bash
# A short bounded run of each libFuzzer target, from the seed corpus, with
# how many inputs it ran a second.
# Usage: scripts/fuzz.sh BUILD_DIR SECONDS_EACH
set -euo pipefail
BUILD=${1:-build-fuzz}
SECONDS_EACH=${2:-20}
corpus=tests/fuzz/corpus
for target in frames blocks file_info quickvan; do
    seeds=$corpus/${target/file_info/info}
    options=()
    # The targets that play the line from their input split it into turns.
    case $target in frames|blocks) options+=(-dict=tests/fuzz/line.dict) ;; esac
    work=$(mktemp -d)
    if ! "$BUILD/tests/fuzz/fuzz_$target" -max_total_time="$SECONDS_EACH" -timeout=60 \
            -print_final_stats=1 "${options[@]}" "$work" "$seeds" > "$work.log" 2>&1; then
        tail -40 "$work.log"
        echo "fuzz_$target found a failure (crash input above); add it as a regression test"
        exit 1
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work.log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work.log")
    echo "fuzz_$target: ${SECONDS_EACH} s, $runs inputs, $rate inputs a second"
    rm -rf "$work" "$work.log"
done
