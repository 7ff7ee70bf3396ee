// The system's string: a length byte and room for 255 bytes of Shift-JIS
// text. Appends past 255 bytes are cut off, as the length byte allows.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace bkr {

// The first byte of a Shift-JIS double-byte character; the byte after it
// belongs to it whatever its value (5Ch included).
inline bool IsShiftJisLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

struct PString {
    static constexpr int kCapacity = 255;

    uint8_t length = 0;
    uint8_t ch[kCapacity] = {};

    void Clear() { length = 0; }
    void Append(uint8_t c) {
        if (length < kCapacity) ch[length++] = c;
    }
    void Append(std::string_view s) {
        for (char c : s) Append(static_cast<uint8_t>(c));
    }
    void Append(const PString& s) {
        for (int i = 0; i < s.length; ++i) Append(s.ch[i]);
    }
    void Assign(std::string_view s) {
        Clear();
        Append(s);
    }
    void Assign(const PString& s) { *this = s; }
    // The first `n` bytes only (a Pascal Copy(s, 1, n)).
    void Truncate(int n) {
        if (n < length) length = static_cast<uint8_t>(n < 0 ? 0 : n);
    }
    // Drops the first `n` bytes (a Pascal Delete(s, 1, n)).
    void DropFront(int n) {
        if (n >= length) {
            length = 0;
            return;
        }
        std::memmove(ch, ch + n, static_cast<std::size_t>(length - n));
        length = static_cast<uint8_t>(length - n);
    }

    bool empty() const { return length == 0; }
    uint8_t last() const { return length ? ch[length - 1] : 0; }
    std::string_view view() const {
        return std::string_view(reinterpret_cast<const char*>(ch), length);
    }
    bool operator==(const PString& o) const { return view() == o.view(); }
    bool operator==(std::string_view s) const { return view() == s; }

    // The text followed by a NUL, for a DOS call.
    struct Asciiz {
        uint8_t bytes[kCapacity + 1];
    };
    Asciiz ToAsciiz() const {
        Asciiz z;
        std::memcpy(z.bytes, ch, length);
        z.bytes[length] = 0;
        return z;
    }
};

}  // namespace bkr
