#include "programs/term/term_output.h"

#include "platform/cpu.h"

namespace programs {

namespace {
constexpr uint8_t kFastConsoleOutput = 0x29;
}  // namespace

void ShowByte(uint8_t byte) {
    platform::Regs r{};
    r.set_al(byte);
    platform::SoftwareInterrupt(kFastConsoleOutput, r);
}

void Show(const uint8_t* bytes, int count) {
    for (int i = 0; i < count; ++i) ShowByte(bytes[i]);
}

void Show(const char* text) {
    for (; *text; ++text) ShowByte(static_cast<uint8_t>(*text));
}

}  // namespace programs
