#include "resident/8_program/alert.h"

#include <cstdint>

#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/text_screen.h"
#include "resident/1_image/machine_ports.h"

namespace bkr {

namespace {

constexpr uint8_t kBuzzerOn = 0x06;   // port C bit 3 reset
constexpr uint8_t kBuzzerOff = 0x07;  // port C bit 3 set
// Twice the cells of the screen: the attribute plane beyond them too.
constexpr uint16_t kAttributeWords = 2 * platform::kTextColumns * platform::kTextRows;
// The screen stays reversed until the third vertical sync after the sweep:
// at least two whole frames show it, whatever the processor's speed.
constexpr int kFlashSyncs = 3;
// Looks at the GDC for one edge of its sync signal: an IN takes about a
// microsecond on the PC-98's bus however fast the processor, so this is a
// second or more; it ends the wait only if the GDC showed no sync at all.
constexpr uint32_t kSyncLooks = 1'000'000;

void InvertScreen() {
    for (uint16_t i = 0; i < kAttributeWords; ++i) {
        const auto offset = static_cast<uint16_t>(i * 2);
        platform::PokeWord(platform::kTextAttrSegment, offset,
                           platform::PeekWord(platform::kTextAttrSegment, offset) ^ platform::kTextReverse);
    }
}

bool InSync() { return (platform::InPort(kGdcStatusPort) & kGdcStatusVsync) != 0; }

// The start of the next vertical sync: the end of one under way, then the
// start. The GDC's status shows it whether or not the interrupt is armed,
// masked or taken (the PC-98's way to wait for a frame, as NP2kai's
// io/gdc.c recognises in the loops it speeds up).
void WaitForSyncStart() {
    for (uint32_t i = 0; InSync() && i < kSyncLooks; ++i) {
    }
    for (uint32_t i = 0; !InSync() && i < kSyncLooks; ++i) {
    }
}

}  // namespace

void CompletionAlert() {
    platform::IoDelay();
    platform::OutPort(kPpiControlPort, kBuzzerOn);
    InvertScreen();
    for (int i = 0; i < kFlashSyncs; ++i) WaitForSyncStart();
    InvertScreen();
    platform::IoDelay();
    platform::OutPort(kPpiControlPort, kBuzzerOff);
}

}  // namespace bkr
