/* A real-mode program (BKR.EXE, BKRC.EXE, TERM.EXE): an MZ executable in
 * the small model.
 *
 *   file:    MZ header | code segment | data | start-up code and texts
 *   memory:  PSP | CS: code | DS = SS: data | heap | BSS (image, stacks)
 *
 * Code addresses count from CS:0000, data addresses from DS:0000, where
 * the fixed area comes first: 0000h-01FFh, which a program places things
 * at by their offsets (BKR's status block at 0010h). The start-up code and
 * the texts only start-up prints lie in the heap block: the program takes
 * it over once start-up is done (BKR's receive buffer), so they cost no
 * resident memory. Everything up to the end of the BSS is the program's
 * memory, and stays resident when it does. The build gives the sizes of
 * the heap block and of the start-up stack as HEAP_BYTES and STACK_BYTES
 * (--defsym).
 *
 * Start-up code is told apart by its sections' names, never by the path of
 * its object: the build renames every section of a start-up object with
 * the prefix ".startup" (the entry code names its _start so itself). What
 * start-up shares with the resident code (inline functions and variables,
 * ".startup.*._Z*") stays resident.
 */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)

HEADER_BYTES = 32;              /* 28 bytes and the one relocation entry */
FIXED_AREA_END = 0x200;         /* DS:0000h-01FFh */

SECTIONS
{
  .header 0 : AT(0)
  {
    SHORT(0x5A4D)                                   /* "MZ" */
    SHORT(__file_bytes % 512)                       /* bytes in the last page */
    SHORT((__file_bytes + 511) / 512)               /* 512-byte pages */
    SHORT(1)                                        /* relocations */
    SHORT(HEADER_BYTES / 16)                        /* header paragraphs */
    SHORT(__extra_paras)                            /* memory beyond the file */
    SHORT(__extra_paras)                            /* and no more */
    SHORT(__dgroup_paras)                           /* SS, relative to the load segment */
    SHORT(StartupStackEnd)                          /* SP */
    SHORT(0)                                        /* checksum */
    SHORT(_start)                                   /* IP */
    SHORT(0)                                        /* CS */
    SHORT(0x1C)                                     /* the relocation table */
    SHORT(0)                                        /* overlay number */
    SHORT(DataSegmentWord) SHORT(0)                 /* CS:DataSegmentWord holds DS */
  }

  .text 0 : AT(HEADER_BYTES)
  {
    KEEP(*(.text.entries))
    *(.text)
    *(.text.* .startup.text._Z*)
  }
  __dgroup_paras = (SIZEOF(.text) + 15) / 16;
  __code_bytes = __dgroup_paras * 16;

  .data 0 : AT(HEADER_BYTES + __code_bytes)
  {
    . = FIXED_AREA_END;
    *(.rodata .rodata.*)
    *(.data .data.*)
    *(.startup.rodata._Z* .startup.data._Z*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(.init_array .init_array.*))
    __init_array_end = .;
    . = ALIGN(16);
  }
  __heap_start = ADDR(.data) + SIZEOF(.data);
  __heap_end = __heap_start + HEAP_BYTES;

  /* Start-up code: its addresses are code addresses, its bytes those of
     the heap block. */
  .startup (__code_bytes + __heap_start) : AT(HEADER_BYTES + __code_bytes + __heap_start)
  {
    *(.startup.text)
  }
  .startup_data (__heap_start + SIZEOF(.startup)) : AT(LOADADDR(.startup) + SIZEOF(.startup))
  {
    *(.startup.rodata .startup.rodata.* .startup.data)
  }
  __startup_end = ADDR(.startup_data) + SIZEOF(.startup_data);
  __file_bytes = LOADADDR(.startup_data) + SIZEOF(.startup_data);

  /* Nothing of it is in the file; the load address after the file's end
     keeps ld from deriving one from the start-up code's, which lies in
     another address space (and from warning that dot moved backwards
     when there are no start-up data). */
  .bss __heap_end (NOLOAD) : AT(__file_bytes)
  {
    __bss_start = .;
    *(.bss .bss.* .startup.bss .startup.bss.* COMMON)
    /* The stack DOS starts the program on (SS:SP in the header), last:
       STACK_BYTES, which the build gives (--defsym). */
    . = ALIGN(4);
    StartupStack = .;
    . += STACK_BYTES;
    StartupStackEnd = .;
    . = ALIGN(16);
    __bss_end = .;
  }
  __extra_paras = (__bss_end - __startup_end + 15) / 16;

  /DISCARD/ : { *(.comment) *(.note*) *(.llvm_addrsig) *(.eh_frame*) *(.gnu*) }
}

ASSERT(__code_bytes <= 0x10000, "the code segment is over 64 KB")
ASSERT(ADDR(.startup) + SIZEOF(.startup) <= 0x10000, "start-up code is out of the code segment's reach")
ASSERT(__startup_end <= __heap_end, "start-up code and texts no longer fit in the heap block")
ASSERT(__bss_end < 0x10000, "the data group is over 64 KB")
