// CRC-16 as ZModem headers and subpackets, XMODEM-CRC and YMODEM blocks
// carry it: polynomial 0x1021, initial value 0, not reflected, sent high
// byte first (CRC-16/XMODEM). The far ends' one copy, apart from the
// resident program's on purpose: a fault in either shows against the other,
// and the real-mode build links nothing of the host.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace peers::wire {

inline constexpr uint16_t kCrc16Polynomial = 0x1021;

extern const std::array<uint16_t, 256> kCrc16Table;

inline uint16_t UpdateCrc16(uint16_t crc, uint8_t b) {
    return static_cast<uint16_t>((crc << 8) ^ kCrc16Table[((crc >> 8) ^ b) & 0xFF]);
}

uint16_t Crc16(const uint8_t* data, std::size_t n, uint16_t crc = 0);
uint16_t Crc16(std::string_view bytes, uint16_t crc = 0);

}  // namespace peers::wire
