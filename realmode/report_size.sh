#!/bin/sh
# Prints the memory a program takes (and keeps, when it stays resident),
# from the symbols of its link.
#   report_size.sh NAME NAME.ELF NAME.EXE
name="$1"; elf="$2"; exe="$3"
nm -S "$elf" | awk -v name="$name" -v exe_bytes="$(wc -c < "$exe")" '
  function hex(s,   n, i) { n = 0; for (i = 1; i <= length(s); i++) n = n * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return n }
  NF == 4 { v[$4] = hex($1); size[$4] = hex($2) }
  NF == 3 { v[$3] = hex($1) }
  function line(what, bytes) { printf "  %-42s %6d bytes %5d paragraphs\n", what, bytes, int((bytes + 15) / 16) }
  END {
    task = 0; for (s in size) if (s ~ /g_task_stack/) task = size[s]
    entry = v["EntryStackEnd"] - v["EntryStack"]; start = v["StartupStackEnd"] - v["StartupStack"]
    stacks = task + entry + start
    bss = v["__bss_end"] - v["__bss_start"]
    total = 256 + v["__code_bytes"] + v["__bss_end"]
    printf "%s.EXE: %d bytes; the memory it takes (what INT 21h 31h keeps of a resident program):\n", name, exe_bytes
    line("PSP", 256)
    line("code", v["__code_bytes"])
    line("data (fixed area, constants, variables)", v["__heap_start"])
    line("heap (BKR: the receive buffer)", v["__heap_end"] - v["__heap_start"])
    line("image and run time (BSS without stacks)", bss - stacks)
    line("stacks (task, entries, start-up)", stacks)
    line("total", total)
    printf "  start-up code and texts lie in the heap block: %d bytes that need no memory of their own\n", v["__startup_end"] - v["__heap_start"]
  }'
