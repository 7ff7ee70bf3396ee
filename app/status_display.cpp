#include "app/status_display.h"

#include <unistd.h>

#include "pc98/cp932.h"
#include "pc98/machine.h"

namespace app {

namespace {

constexpr int kCells = 32;

// JIS X 0208 row/cell to the Shift_JIS pair.
void JisToShiftJis(uint8_t j1, uint8_t j2, uint8_t& lead, uint8_t& trail) {
    lead = static_cast<uint8_t>(((j1 - 0x21) >> 1) + (j1 <= 0x5E ? 0x81 : 0xC1));
    if (j1 & 1) {
        trail = static_cast<uint8_t>(j2 + (j2 <= 0x5F ? 0x1F : 0x20));
    } else {
        trail = static_cast<uint8_t>(j2 + 0x7E);
    }
}

// The PC-9801's colour bits 7-5 (green, red, blue) as ANSI colours.
int AnsiColour(uint8_t attribute) {
    static const int kAnsi[8] = {30, 34, 31, 35, 32, 36, 33, 37};
    return kAnsi[(attribute >> 5) & 7];
}

}  // namespace

std::string StatusLineText(pc98::Machine& machine, uint8_t* attribute) {
    pc98::Memory& mem = machine.memory();
    std::string sjis;
    for (int c = 0; c < kCells; ++c) {
        const uint16_t code = mem.Word(pc98::Memory::Linear(pc98::kTextCodeSegment, static_cast<uint16_t>(c * 2)));
        const auto low = static_cast<uint8_t>(code);
        const auto high = static_cast<uint8_t>(code >> 8);
        if (high == 0) {
            sjis += static_cast<char>(low ? low : ' ');
        } else if (!(high & 0x80)) {
            // The left half of a double-byte character; its right half
            // (high byte with bit 7 set) follows and adds nothing.
            uint8_t lead, trail;
            JisToShiftJis(static_cast<uint8_t>(low + 0x20), high, lead, trail);
            sjis += static_cast<char>(lead);
            sjis += static_cast<char>(trail);
        }
    }
    if (attribute) *attribute = mem.Byte(pc98::Memory::Linear(pc98::kTextAttrSegment, 0));
    return pc98::Cp932ToUtf8Lossy(sjis);
}

StatusDisplay::StatusDisplay(pc98::Machine& machine, std::FILE* out, bool enabled)
    : machine_(machine), out_(out), enabled_(enabled && isatty(fileno(out))) {}

void StatusDisplay::Refresh() {
    if (!enabled_) return;
    uint8_t attribute = 0;
    const std::string text = StatusLineText(machine_, &attribute);
    if (text == last_) return;
    last_ = text;
    // Nothing drawn yet: the screen holds whatever the foreground left.
    if (text.find_first_not_of(' ') == std::string::npos && !drawn_) return;
    std::fprintf(out_, "\r\x1b[%dm%s\x1b[0m\x1b[K", AnsiColour(attribute), text.c_str());
    std::fflush(out_);
    drawn_ = true;
}

void StatusDisplay::Finish() {
    if (!enabled_ || !drawn_) return;
    std::fputc('\n', out_);
    std::fflush(out_);
    drawn_ = false;
}

}  // namespace app
