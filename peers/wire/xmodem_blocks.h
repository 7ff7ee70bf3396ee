// The bytes of the XMODEM family on the sending side: the control bytes as
// the published XMODEM and YMODEM documents name them, the checksum and the
// blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace peers::wire::xmodem {

inline constexpr uint8_t SOH = 0x01;
inline constexpr uint8_t STX = 0x02;
inline constexpr uint8_t EOT = 0x04;
inline constexpr uint8_t ACK = 0x06;
inline constexpr uint8_t NAK = 0x15;
inline constexpr uint8_t CAN = 0x18;
inline constexpr uint8_t kCrcRequest = 'C';  // the receiver's handshake for CRC-16 blocks

inline constexpr std::size_t kShortBlock = 128;
inline constexpr std::size_t kLongBlock = 1024;

// The sum of the bytes, modulo 256 (XMODEM's checksum; Quick Van's too).
uint8_t Checksum(const uint8_t* data, std::size_t n);

enum class Check { Sum, Crc16 };

// SOH for a body of 128 bytes, STX for one of 1,024; the number and its
// complement; the body; the checksum, or the CRC-16 high byte first.
std::vector<uint8_t> Block(uint8_t number, const std::vector<uint8_t>& body, Check check);

}  // namespace peers::wire::xmodem
