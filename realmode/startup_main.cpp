// BKR.EXE's main: after the start-up code in entry.asm has set up the data
// group, the image is built in memory of its own and BKR's start-up runs.
// Like all start-up code it lies in the block that becomes the heap.
#include <cstdint>
#include <new>

#include "platform/dos.h"
#include "platform/program.h"
#include "resident/1_image/resident_image.h"
#include "resident/8_program/startup.h"

extern "C" uint8_t __bss_end[];

namespace {

uint16_t CodeSegment() {
    uint16_t cs;
    asm volatile("movw %%cs, %0" : "=r"(cs));
    return cs;
}
uint16_t DataSegment() {
    uint16_t ds;
    asm volatile("movw %%ds, %0" : "=r"(ds));
    return ds;
}

}  // namespace

extern "C" [[noreturn]] void RealModeMain(uint16_t psp) {
    alignas(4) static uint8_t storage[sizeof(bkr::ResidentImage)];
    auto* im = new (storage) bkr::ResidentImage();
    platform::ProgramStart start;
    start.psp = psp;
    start.code_segment = CodeSegment();
    start.data_segment = DataSegment();
    start.stack_segment = start.data_segment;
    // Everything up to the end of the data group stays: the data, the heap
    // (the receive buffer) and the stacks. The linker rounds it to a
    // paragraph.
    start.resident_end = static_cast<uint16_t>(
        start.data_segment + static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__bss_end) / 16));
    bkr::BkrMain(*im, start);
    platform::DosExit(0);  // start-up ended without staying resident
    __builtin_unreachable();
}
