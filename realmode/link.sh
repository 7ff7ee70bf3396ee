#!/bin/sh
# Links NAME.EXE, NAME.ELF and NAME.MAP into OUT from the objects given,
# with a heap block of HEAP_BYTES and a start-up stack of STACK_BYTES, then
# checks from the map that nothing but start-up code and data lies in the
# heap block.
#   link.sh LD OBJCOPY LDSCRIPT NAME HEAP_BYTES STACK_BYTES OUT "STARTUP_OBJECTS" OBJECT...
set -e
ld="$1"; objcopy="$2"; script="$3"; name="$4"; heap="$5"; stack="$6"; out="$7"; startup="$8"
shift 8
if ! "$ld" -m elf_i386 -static -nostdlib --gc-sections --no-undefined \
    --defsym=HEAP_BYTES="$heap" --defsym=STACK_BYTES="$stack" -T "$script" -Map "$out/$name.MAP" -o "$out/$name.ELF" "$@"; then
  echo "$name.EXE: the link failed" >&2
  exit 1
fi
"$objcopy" -O binary "$out/$name.ELF" "$out/$name.EXE"
sh "$(dirname "$0")/check_placement.sh" "$name" "$out/$name.MAP" "$startup"
