/*
 * Computes the CRC a byte at a time from a table built at compile time. Passing an earlier result
 * as `crc` continues it over data that comes in pieces.
 */
#include "peers/wire/crc16.h"

namespace peers::wire {

namespace {

// Entry i: i shifted through the polynomial eight times.
constexpr std::array<uint16_t, 256> MakeTable() {
    std::array<uint16_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        // Entry 1 starts as 0x0100, reaches 0x8000 after seven shifts, and the eighth drops the
        // top bit and leaves 0x1021.
        auto c = static_cast<uint16_t>(i << 8);
        for (int k = 0; k < 8; ++k)
            c = static_cast<uint16_t>(c & 0x8000 ? (c << 1) ^ kCrc16Polynomial : c << 1);
        t[static_cast<std::size_t>(i)] = c;
    }
    return t;
}

}  // namespace

constinit const std::array<uint16_t, 256> kCrc16Table = MakeTable();

uint16_t Crc16(const uint8_t* data, std::size_t n, uint16_t crc) {
    for (std::size_t i = 0; i < n; ++i) crc = UpdateCrc16(crc, data[i]);
    return crc;
}

uint16_t Crc16(std::string_view bytes, uint16_t crc) {
    return Crc16(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), crc);
}

}  // namespace peers::wire
