// The BIOS handlers that lie under the resident program's hooks: the
// keyboard interrupt (INT 09h), the keyboard/CRT BIOS (INT 18h), the disk
// BIOS (INT 1Bh), and the receive routines of the three RS-232C channels
// (INT 0Ch, 0Dh, 0Bh). The other hardware vectors, the vertical sync's
// (INT 0Ah) among them, end the interrupt; every other vector is an IRET.
#pragma once

#include <cstdint>

#include "pc98/keyboard/keyboard_bios.h"

namespace pc98 {

class Machine;

inline constexpr uint16_t kBiosSegment = 0xFD80;

void InstallBios(Machine& machine);

}  // namespace pc98
