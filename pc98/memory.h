// The real-mode address space: 1 MB, addressed segment:offset and wrapping
// at 1 MB as with the A20 gate off.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/types.h"

namespace pc98 {

// Fixed addresses of the PC-9801 and its BIOS.
inline constexpr uint16_t kTextCodeSegment = 0xA000;  // character codes, 2 bytes a cell
inline constexpr uint16_t kTextAttrSegment = 0xA200;  // attributes, low byte of each word
inline constexpr uint32_t kShiftStateAddress = 0x053A;  // BIOS shift-key state byte

class Memory {
public:
    static constexpr uint32_t kSize = 1u << 20;

    Memory() : bytes_(kSize, 0) {}

    static uint32_t Linear(uint16_t segment, uint16_t offset) {
        return ((static_cast<uint32_t>(segment) << 4) + offset) & (kSize - 1);
    }

    uint8_t Byte(uint32_t linear) const { return bytes_[linear & (kSize - 1)]; }
    void SetByte(uint32_t linear, uint8_t v) { bytes_[linear & (kSize - 1)] = v; }
    uint16_t Word(uint32_t linear) const {
        return static_cast<uint16_t>(Byte(linear) | (Byte(linear + 1) << 8));
    }
    void SetWord(uint32_t linear, uint16_t v) {
        SetByte(linear, static_cast<uint8_t>(v));
        SetByte(linear + 1, static_cast<uint8_t>(v >> 8));
    }

    // The table lies at 0, clear of the wrap.
    platform::FarPtr Vector(uint8_t n) const {
        const uint8_t* v = bytes_.data() + n * 4u;
        return {static_cast<uint16_t>(v[0] | v[1] << 8), static_cast<uint16_t>(v[2] | v[3] << 8)};
    }
    void SetVector(uint8_t n, platform::FarPtr p) {
        SetWord(n * 4u, p.offset);
        SetWord(n * 4u + 2, p.segment);
    }

    void Read(uint32_t linear, void* out, std::size_t n) const {
        for (std::size_t i = 0; i < n; ++i)
            static_cast<uint8_t*>(out)[i] = Byte(linear + static_cast<uint32_t>(i));
    }
    void Write(uint32_t linear, const void* in, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            SetByte(linear + static_cast<uint32_t>(i), static_cast<const uint8_t*>(in)[i]);
    }
    // Direct view of a block that does not wrap (the caller checks).
    uint8_t* Data(uint32_t linear) { return bytes_.data() + linear; }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace pc98
