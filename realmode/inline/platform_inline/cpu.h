// The interrupt flag in real mode, one instruction each, and the call of a
// handler a hook replaced, straight into the entry code.
#pragma once

#include <cstdint>

#include "platform/types.h"
#include "realmode/entry_glue.h"

namespace platform {

inline void DisableInterrupts() { asm volatile("cli" ::: "memory"); }
inline void EnableInterrupts() { asm volatile("sti" ::: "memory"); }
inline void WaitForInterrupt() { asm volatile("sti\n\thlt" ::: "memory"); }

inline bool InterruptsEnabled() {
    uint16_t flags;
    asm volatile("pushfw\n\tpopw %0" : "=r"(flags));
    return (flags & kInterruptFlag) != 0;
}

[[gnu::always_inline]] inline void CallInterruptHandler(FarPtr target, Regs& regs) { bkr_far_call(target, &regs, 0); }

}  // namespace platform
