// A real-mode program's segments as its registers hold them, and what its
// main hands the program: the small model keeps DS = SS = the data group
// throughout, CS the code segment.
#pragma once

#include <cstdint>

#include "platform/program.h"

extern "C" uint8_t __bss_end[];

namespace platform {

inline uint16_t CodeSegment() {
    uint16_t cs;
    asm volatile("movw %%cs, %0" : "=r"(cs));
    return cs;
}

inline uint16_t DataSegment() {
    uint16_t ds;
    asm volatile("movw %%ds, %0" : "=r"(ds));
    return ds;
}

// The program loaded at `psp`. Its memory ends with the data group: the
// data, the heap and the stacks, which the linker rounds to a paragraph.
inline ProgramStart RealModeStart(uint16_t psp) {
    ProgramStart start;
    start.psp = psp;
    start.code_segment = CodeSegment();
    start.data_segment = DataSegment();
    start.stack_segment = start.data_segment;
    start.resident_end = static_cast<uint16_t>(
        start.data_segment + static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__bss_end) / 16));
    return start;
}

}  // namespace platform
