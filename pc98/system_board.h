// How the PC-9801's main board wires its system 8255 (ports 31h, 33h, 35h,
// 37h): port A reads DIP switch 2; port B reads the internal RS-232C
// channel's signal inputs in bits 5-7; port C drives that channel's
// interrupt enables (bits 0-2) and the buzzer (bit 3, low = sounding).
#pragma once

#include <cstdint>

namespace pc98::board {

inline constexpr uint16_t kSystemPpiPortA = 0x31;
inline constexpr uint16_t kSystemPpiPortB = 0x33;
inline constexpr uint16_t kSystemPpiPortC = 0x35;
inline constexpr int kSystemPpiStrideBits = 1;  // every other port

inline constexpr uint8_t kPortCInterruptEnables = 0x07;  // RXRE, TXEE, TXRE
inline constexpr uint8_t kPortCBuzzerOff = 0x08;
inline constexpr uint8_t kPortBSignals = 0xE0;           // CI#, CS#, CD#
inline constexpr uint8_t kPortBOthers = 0x1F;            // printer, CRT type, ...: read high here
inline constexpr uint8_t kDipSwitch2 = 0xFF;             // no switch on

// As the BIOS leaves the chip: port A and B inputs, port C outputs, the
// buzzer off and the channel's interrupts off.
inline constexpr uint8_t kSystemPpiMode = 0x92;
inline constexpr uint8_t kSystemPpiPortCAtBoot = 0xF8;

}  // namespace pc98::board
