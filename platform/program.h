// How a DOS program is described to the machine that loads it: its memory
// layout, its own data (a fresh instance per run) and its entry point.
#pragma once

#include <cstdint>

namespace platform {

// The segments a program finds in its registers at entry, and where the
// part of its memory that must stay resident ends.
struct ProgramStart {
    uint16_t psp = 0;
    uint16_t code_segment = 0;
    uint16_t data_segment = 0;
    uint16_t stack_segment = 0;
    uint16_t resident_end = 0;  // the paragraph after the heap block
};

struct ProgramDescriptor {
    const char* name;            // file name without extension, upper case
    uint16_t code_paragraphs;    // image layout after the PSP: code,
    uint16_t data_paragraphs;    // data,
    uint16_t stack_paragraphs;   // stack, then the heap
    void* (*create_image)();     // the program's module-level data for one run
    void (*destroy_image)(void* image);
    void (*main)(void* image, const ProgramStart& start);
};

// The stacks the program's code runs on, besides whatever stack an
// interrupt arrives on, as [low, high) offsets in its data segment, for
// whoever checks them. Fills at most `max` pairs and returns how many it
// has; a program whose stacks are not in its data segment has none.
int ProgramStacks(uint16_t* low, uint16_t* high, int max);

}  // namespace platform
