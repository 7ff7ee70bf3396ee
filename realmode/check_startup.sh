#!/bin/sh
# Start-up code lies in the heap block, which the program takes over once
# start-up is done: fails if any other code calls or reads anything
# defined there.
#   check_startup.sh NAME "OTHER_OBJECTS" "STARTUP_OBJECTS"   (;-separated lists)
name="$1"; resident="$2"; startup="$3"
[ -n "$startup" ] || exit 0
defined=$(nm --defined-only $(echo "$startup" | tr ';' ' ') | awk '$2 ~ /^[TDR]$/ {print $3}' | sort -u)
used="${TMPDIR:-/tmp}/dos_used.$$"
nm -u $(echo "$resident" | tr ';' ' ') | awk '{print $2}' | sort -u > "$used"
bad=$(printf '%s\n' "$defined" | comm -12 - "$used")
rm -f "$used"
[ -z "$bad" ] && exit 0
echo "$name.EXE: code outside start-up uses start-up's own code or data, which the heap overwrites:" >&2
printf '  %s\n' $bad >&2
exit 1
