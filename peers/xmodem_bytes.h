// The control bytes of the XMODEM family on the sending side, as the
// published XMODEM and YMODEM documents name them.
#pragma once

#include <cstdint>

namespace peers::xmodem {

inline constexpr uint8_t SOH = 0x01;
inline constexpr uint8_t STX = 0x02;
inline constexpr uint8_t EOT = 0x04;
inline constexpr uint8_t ACK = 0x06;
inline constexpr uint8_t NAK = 0x15;
inline constexpr uint8_t CAN = 0x18;

}  // namespace peers::xmodem
