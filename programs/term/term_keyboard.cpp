#include "programs/term/term_keyboard.h"

#include "platform/cpu.h"

namespace programs {

namespace {

constexpr uint8_t kKeyboardBios = 0x18;
constexpr uint8_t kRead = 0x00, kSense = 0x01;
// Scan codes of the PC-9801 keyboard's keys without a character.
constexpr uint8_t kScanDelete = 0x39, kScanUp = 0x3A, kScanLeft = 0x3B, kScanRight = 0x3C, kScanDown = 0x3D;
// The last key that has a character: the keys after it give none (the
// function keys give their code in the scan byte alone).
constexpr uint8_t kLastCharacterKey = 0x34, kFirstKeypadKey = 0x40, kLastKeypadKey = 0x50;
constexpr uint8_t kEsc = 0x1B, kDel = 0x7F;

platform::Regs Bios(uint8_t function) {
    platform::Regs r{};
    r.set_ah(function);
    platform::SoftwareInterrupt(kKeyboardBios, r);
    return r;
}

}  // namespace

bool KeyWaiting() { return Bios(kSense).bh() != 0; }

Key ReadKey() {
    const platform::Regs r = Bios(kRead);
    return {r.ah(), r.al()};
}

int KeyBytes(Key key, uint8_t* out) {
    const char* arrow = nullptr;
    switch (key.scan) {
        case kScanUp: arrow = "A"; break;
        case kScanDown: arrow = "B"; break;
        case kScanRight: arrow = "C"; break;
        case kScanLeft: arrow = "D"; break;
        case kScanDelete: out[0] = kDel; return 1;
        default: break;
    }
    if (arrow) {
        out[0] = kEsc;
        out[1] = '[';
        out[2] = static_cast<uint8_t>(arrow[0]);
        return 3;
    }
    // A character key, CTRL+@ (NUL) among them, or what an input method
    // put into the buffer; the function keys and the like send nothing.
    const bool character_key = key.scan <= kLastCharacterKey ||
                               (key.scan >= kFirstKeypadKey && key.scan <= kLastKeypadKey);
    if (key.character == 0 && !character_key) return 0;
    out[0] = key.character;
    return 1;
}

}  // namespace programs
