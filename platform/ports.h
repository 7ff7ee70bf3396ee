// 8-bit I/O port access.
#pragma once

#include <cstdint>

namespace platform {

uint8_t InPort(uint16_t port);
void OutPort(uint16_t port, uint8_t value);

// The I/O recovery wait the PC-9801 wants before touching a peripheral
// again (an OUT to port 5Fh on the real machine).
void IoDelay();

}  // namespace platform

#if BKR_REAL_MODE
// BKR.EXE has them as single IN and OUT instructions, inlined where used.
#include "realmode/ports_inline.h"
#endif
