#include "views/text_cells.h"

#include "pc98/cp932.h"
#include "pc98/memory.h"
#include "views/screen_picture.h"

namespace views {

namespace {

uint16_t Code(const pc98::Memory& memory, int row, int column) {
    return memory.Word(pc98::Memory::Linear(pc98::kTextCodeSegment,
                                            platform::TextCellOffset(row, column)));
}

// A one-byte code that CP932 reads as a character by itself.
bool SingleCharacter(uint8_t b) { return (b >= 0x20 && b < 0x7F) || (b >= 0xA1 && b <= 0xDF); }

}  // namespace

std::string CellsText(const pc98::Memory& memory, int row, int column, int count) {
    std::string sjis;
    for (int c = column; c < column + count; ++c) {
        const uint16_t code = Code(memory, row, c);
        const auto low = static_cast<uint8_t>(code);
        const auto high = static_cast<uint8_t>(code >> 8);
        if (high == 0) {
            sjis += SingleCharacter(low) ? static_cast<char>(low) : ' ';
            continue;
        }
        // The left half of a double-byte character (bit 7 of the high
        // byte clear), whose right half follows with it set.
        const bool left = !(high & 0x80);
        const bool whole = left ? c + 1 < column + count && Code(memory, row, c + 1) == (code | 0x8000)
                                : c > column && Code(memory, row, c - 1) == (code & 0x7FFF);
        if (!whole) {
            sjis += ' ';
        } else if (left) {
            uint8_t lead, trail;
            pc98::JisToShiftJis(static_cast<uint8_t>(low + 0x20), high, lead, trail);
            sjis += static_cast<char>(lead);
            sjis += static_cast<char>(trail);
        }
    }
    return pc98::Cp932ToUtf8Lossy(sjis);
}

uint8_t CellAttribute(const pc98::Memory& memory, int row, int column) {
    return memory.Byte(pc98::Memory::Linear(pc98::kTextAttrSegment,
                                            platform::TextCellOffset(row, column)));
}

int AnsiColour(uint8_t attribute) {
    static const int kAnsi[8] = {30, 34, 31, 35, 32, 36, 33, 37};
    return kAnsi[(attribute >> platform::kTextColourShift) & 7];
}

}  // namespace views
