// The host has the port operations inline, each a platform-call boundary
// of the simulated machine: the serial driver's receive interrupt makes a
// dozen of them a byte, and a call each was a tenth of the host's work.
#pragma once

#include "pc98/machine.h"

namespace platform {

inline uint8_t InPort(uint16_t port) { return pc98::Machine::Current().InPort(port); }
inline void OutPort(uint16_t port, uint8_t value) { pc98::Machine::Current().OutPort(port, value); }

inline void IoDelay() {
    pc98::Machine& m = pc98::Machine::Current();
    m.Boundary();
    m.Charge(pc98::Machine::kIoDelayCost);
}

}  // namespace platform
