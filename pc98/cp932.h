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

}  // namespace pc98
