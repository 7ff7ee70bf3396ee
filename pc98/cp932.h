// Conversions between CP932 (the Shift-JIS of MS-DOS) and UTF-8, through
// glibc iconv. CP932, not SHIFT_JIS: the latter maps 5Ch and 7Eh to the yen
// sign and the overline, which would turn every DOS path separator into ¥.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc98 {

// Whole-string conversions; nullopt when the input is not valid.
std::optional<std::string> Cp932ToUtf8(std::string_view cp932);
std::optional<std::string> Utf8ToCp932(std::string_view utf8);

// For display: invalid bytes become U+FFFD instead of failing.
std::string Cp932ToUtf8Lossy(std::string_view cp932);

// Shift-JIS lead bytes of a double-byte character.
inline bool IsSjisLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// And the bytes that may follow one.
inline bool IsSjisTrail(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// The JIS X 0208 row and cell (j1, j2) of a Shift-JIS pair, by the standard
// arithmetic for every lead byte (those from F0h give rows beyond 7Eh, the
// user-defined area, which has no JIS characters).
inline void ShiftJisToJis(uint8_t lead, uint8_t trail, uint8_t& j1, uint8_t& j2) {
    int row = (lead < 0xA0 ? lead - 0x70 : lead - 0xB0) * 2;
    int cell = trail >= 0x80 ? trail - 1 : trail;
    if (cell >= 0x9E) {
        cell -= 0x7D;
    } else {
        --row;
        cell -= 0x1F;
    }
    j1 = static_cast<uint8_t>(row);
    j2 = static_cast<uint8_t>(cell);
}

// And back: the Shift-JIS pair of JIS X 0208 row j1, cell j2.
inline void JisToShiftJis(uint8_t j1, uint8_t j2, uint8_t& lead, uint8_t& trail) {
    lead = static_cast<uint8_t>(((j1 - 0x21) >> 1) + (j1 <= 0x5E ? 0x81 : 0xC1));
    if (j1 & 1) {
        trail = static_cast<uint8_t>(j2 + (j2 <= 0x5F ? 0x1F : 0x20));
    } else {
        trail = static_cast<uint8_t>(j2 + 0x7E);
    }
}

}  // namespace pc98
