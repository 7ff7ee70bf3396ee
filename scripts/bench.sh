#!/usr/bin/env bash
# make bench: one table of figures, all measured in this run.
set -euo pipefail
BUILD=${1:-build}
"$BUILD/bkr98_bench" --exe "$BUILD/dos/BKR.EXE"
if command -v valgrind >/dev/null; then
    bytes=262144
    out=$(mktemp)
    valgrind --tool=callgrind --callgrind-out-file="$out" "$BUILD/bkr98_bench" --workload $bytes 2>/dev/null
    total=$(grep -E '^(summary|totals):' "$out" | head -1 | awk '{print $2}')
    rm -f "$out"
    echo "instructions per received byte (callgrind, whole process, free mode, $bytes-byte ZModem download): $((total / bytes))"
fi
