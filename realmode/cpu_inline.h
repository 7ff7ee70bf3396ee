// The interrupt flag in real mode: one instruction each.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace platform {

inline void DisableInterrupts() { asm volatile("cli" ::: "memory"); }
inline void EnableInterrupts() { asm volatile("sti" ::: "memory"); }

inline bool InterruptsEnabled() {
    uint16_t flags;
    asm volatile("pushfw\n\tpopw %0" : "=r"(flags));
    return (flags & kInterruptFlag) != 0;
}

}  // namespace platform
