#!/bin/sh
# Start-up code lies in the heap block, which the receive buffer takes
# over: fails if resident code calls or reads anything defined there.
resident="$1"; startup="$2"
defined=$(nm --defined-only $(echo "$startup" | tr ';' ' ') | awk '$2 ~ /^[TDR]$/ {print $3}' | sort -u)
used=$(nm -u $(echo "$resident" | tr ';' ' ') | awk '{print $2}' | sort -u)
bad=$(printf '%s\n' "$defined" | comm -12 - "$(printf '%s\n' "$used" > "${TMPDIR:-/tmp}/bkr_used.$$"; echo "${TMPDIR:-/tmp}/bkr_used.$$")")
rm -f "${TMPDIR:-/tmp}/bkr_used.$$"
[ -z "$bad" ] && exit 0
echo "BKR.EXE: resident code uses start-up's own code or data, which the heap overwrites:" >&2
printf '  %s\n' $bad >&2
exit 1
