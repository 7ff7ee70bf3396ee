// A hook's steps carried out by native code, in terms of the other platform
// calls: for an implementation that runs a program's handlers natively.
#pragma once

#include "platform/cpu.h"
#include "platform/ports.h"
#include "platform/types.h"

namespace platform {

inline void RunHookSteps(const Hook& h, Regs& r) {
    const bool asleep = h.wake[0] && *h.wake[0] == 0 && (!h.wake[1] || *h.wake[1] == 0);
    if (h.previous) {
        Regs previous = r;
        CallInterruptHandler(*h.previous, previous);
        if (h.out_port >= 0) OutPort(static_cast<uint16_t>(h.out_port), 0);
        if (h.keep_results) {
            const uint16_t flags = r.flags;
            r = previous;
            r.flags = flags;
            return;
        }
    }
    if (asleep) return;
    if (h.work) h.work(h.image);
}

// A Handler whose image is the hook.
inline void RunHook(void* hook, Regs& r) { RunHookSteps(*static_cast<const Hook*>(hook), r); }

}  // namespace platform
