#!/bin/sh
# BKR.EXE's link does not depend on where the build lies: the objects of
# this build, linked again in a folder whose path says "startup", give the
# same BKR.EXE. And the placement check fails on a map that puts resident
# code into the heap block, as a path glob did with such a folder.
#   startup_folder_test.sh SOURCE_DIR WORK_DIR BKR.EXE LD OBJCOPY LDSCRIPT NAME HEAP_BYTES STACK_BYTES
#                          "STARTUP_OBJECTS" OBJECT...
set -e
src="$1"; work="$2"; exe="$3"; ld="$4"; objcopy="$5"; script="$6"; name="$7"; heap="$8"; stack="$9"
startup="${10}"
shift 10
folder="$work/startup-folder/obj"
rm -rf "$work/startup-folder"
mkdir -p "$folder"
objects=""
for o in "$@"; do
  cp "$o" "$folder/"
  objects="$objects $folder/$(basename "$o")"
done
moved=""
for o in $(echo "$startup" | tr ';' ' '); do moved="$moved;$folder/$(basename "$o")"; done
# shellcheck disable=SC2086
sh "$src/realmode/link.sh" "$ld" "$objcopy" "$script" "$name" "$heap" "$stack" "$folder" "${moved#;}" $objects
cmp "$folder/$name.EXE" "$exe"
echo "linked in $folder: the same BKR.EXE"

# The fault a glob over the whole path made: the resident objects' .text in
# the start-up output section.
cat > "$work/startup-folder/crafted.map" <<MAP
.text           0x00000000     0x9fa6 load address 0x00000020
 .text          0x00000000      0x120 $folder/resident_3_line_serial.cpp.o

.startup        0x0000a6e0      0x734 load address 0x0000a700
 *(.startup.text)
 .startup.text  0x0000a6e0       0x5d $folder/realmode_bkr_main.cpp.o
                0x0000a6e0                RealModeMain
 .text          0x0000a740      0x690 $folder/resident_8_program_entries.cpp.o
 .text._ZN3bkr9ReadByteERKNS_10LineEngineE
                0x0000add0       0x44 $folder/resident_3_line_serial.cpp.o

.startup_data   0x00000e64      0x1af load address 0x0000ae34
 .startup.rodata
                0x00000e7b      0x198 $folder/resident_8_program_startup_texts.cpp.o
MAP
if sh "$src/realmode/check_placement.sh" "$name" "$work/startup-folder/crafted.map" "$moved" 2> "$work/startup-folder/said"; then
  echo "the check passed a map with resident code in the heap block" >&2
  exit 1
fi
grep -q "^  \.text of $folder/resident_8_program_entries.cpp.o$" "$work/startup-folder/said"
grep -q "^  \.text\._ZN3bkr9ReadByteERKNS_10LineEngineE of $folder/resident_3_line_serial.cpp.o$" "$work/startup-folder/said"
if grep -q "bkr_main\|startup_texts" "$work/startup-folder/said"; then
  echo "the check refused start-up code" >&2
  exit 1
fi
echo "the check refuses resident code in the heap block"
