#!/bin/sh
# The heap block holds start-up code and texts until the program takes it
# over (BKR's receive buffer). Reads the link map and fails if anything
# else was placed there: a section of an object that is not start-up code,
# unless it was named a start-up section on purpose (the entry code's
# _start).
#   check_placement.sh NAME NAME.MAP "STARTUP_OBJECTS"   (a ;-separated list)
name="$1"; map="$2"; startup="$3"
bad=$(awk -v startup="$startup" '
  BEGIN { n = split(startup, list, ";"); for (i = 1; i <= n; i++) allowed[list[i]] = 1 }
  # An output section starts in the first column; its input sections are
  # indented, their address, size and object on the same line or the next.
  /^[^ \t]/ { heap = ($1 == ".startup" || $1 == ".startup_data"); name = ""; next }
  !heap { next }
  /^ \./ { name = $1; if (NF < 4) next; size = $3; object = $4 }
  /^                / && name != "" && NF == 3 && $1 ~ /^0x/ { size = $2; object = $3 }
  name != "" && object != "" {
    if (size !~ /^0x0+$/ && !(object in allowed) && name !~ /^\.startup\./) print name " of " object
    name = ""; object = ""
  }' "$map")
[ -z "$bad" ] && exit 0
echo "$name.EXE: code or data that is not start-up's lies in the heap block, which the program overwrites:" >&2
printf '%s\n' "$bad" | sed 's/^/  /' >&2
exit 1
