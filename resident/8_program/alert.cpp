#include "resident/8_program/alert.h"

#include <cstdint>

#include "platform/cpu.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "resident/1_image/machine_ports.h"

namespace bkr {

namespace {

constexpr uint8_t kBuzzerOn = 0x06;   // port C bit 3 reset
constexpr uint8_t kBuzzerOff = 0x07;  // port C bit 3 set
constexpr uint16_t kAttributeSegment = 0xA200;
constexpr uint16_t kAttributeWords = 4000;  // twice the 2,000 cells of 80 x 25
constexpr uint16_t kReverseBit = 0x0004;
constexpr int kFlashPasses = 0x5000;

void InvertScreen() {
    for (uint16_t i = 0; i < kAttributeWords; ++i) {
        const auto offset = static_cast<uint16_t>(i * 2);
        platform::PokeWord(kAttributeSegment, offset,
                           platform::PeekWord(kAttributeSegment, offset) ^ kReverseBit);
    }
}

}  // namespace

void CompletionAlert() {
    platform::IoDelay();
    platform::OutPort(kPpiControlPort, kBuzzerOn);
    InvertScreen();
    // No timer: the flash lasts as long as this loop does.
    for (int i = 0; i < kFlashPasses; ++i) platform::SpinPass();
    InvertScreen();
    platform::IoDelay();
    platform::OutPort(kPpiControlPort, kBuzzerOff);
}

}  // namespace bkr
