#!/usr/bin/env bash
# A short bounded run of each libFuzzer target, from the seed corpus.
# Usage: scripts/fuzz.sh BUILD_DIR SECONDS_EACH
set -euo pipefail
BUILD=${1:-build-fuzz}
SECONDS_EACH=${2:-20}
corpus=tests/fuzz/corpus
for target in frames blocks file_info; do
    seeds=$corpus/${target/file_info/info}
    work=$(mktemp -d)
    echo "fuzz_$target: ${SECONDS_EACH}s"
    if ! "$BUILD/tests/fuzz_$target" -max_total_time="$SECONDS_EACH" -timeout=60 \
            -print_final_stats=1 "$work" "$seeds" > "$work.log" 2>&1; then
        tail -40 "$work.log"
        echo "fuzz_$target found a failure (crash input above); add it as a regression test"
        exit 1
    fi
    grep -E 'number_of_executed_units' "$work.log" || true
    rm -rf "$work" "$work.log"
done
