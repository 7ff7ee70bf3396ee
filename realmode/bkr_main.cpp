// BKR.EXE's main: after the start-up code in entry.asm has set up the data
// group, the image is built in memory of its own and BKR's start-up runs.
// Like all of BKR's start-up code it lies in the block that becomes the
// heap, so the image cannot be allocated there.
#include <cstdint>
#include <new>

#include "platform/dos.h"
#include "realmode/segments.h"
#include "resident/1_image/resident_image.h"
#include "resident/8_program/startup.h"

extern "C" [[noreturn]] void RealModeMain(uint16_t psp) {
    alignas(4) static uint8_t storage[sizeof(bkr::ResidentImage)];
    auto* im = new (storage) bkr::ResidentImage();
    bkr::BkrMain(*im, platform::RealModeStart(psp));
    platform::DosExit(0);  // start-up ended without staying resident
    __builtin_unreachable();
}
