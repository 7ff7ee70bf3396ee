// The task switch, in real mode: an SS:SP exchange within the data group.
#include <cstdint>

#include "platform/context.h"
#include "realmode/entry_glue.h"

namespace platform {

namespace {
alignas(4) uint8_t g_task_stack[kTaskStackBytes];

uint32_t Address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
}  // namespace

void* TaskStack::base() const { return g_task_stack; }

// The first switch to the context pops four saved registers and returns
// into bkr_context_start, which calls entry(arg).
void PrepareContext(CpuContext& context, TaskStack& stack, void (*entry)(void*), void* arg) {
    auto* top = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(stack.base()) + stack.size());
    *--top = Address(arg);
    *--top = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(entry));
    *--top = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&bkr_context_start));
    for (int saved = 0; saved < 4; ++saved) *--top = 0;  // EBP, EBX, ESI, EDI
    context.sp = static_cast<uint16_t>(Address(top));
}

void SwitchContext(CpuContext& from, CpuContext& to) { bkr_switch(&from.sp, to.sp); }

void LeaveContext(CpuContext&, CpuContext& to) {
    bkr_switch(nullptr, to.sp);
    __builtin_unreachable();
}

}  // namespace platform
