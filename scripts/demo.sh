#!/usr/bin/env bash
# The start-up scenario: BKR installed, asked for a download, removed.
set -euo pipefail
BKR98=${1:-build/bkr98}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/session.scr" <<SCRIPT
mount C: $work/c
run BKR C:\\DL
request 1
run BKR C:\\DL
request Z
request 3
idle until-done 30s
request 3
run BKR -R
SCRIPT
"$BKR98" script "$work/session.scr"
