// Where the program's stacks are, for whoever checks them.
#include <cstdint>

#include "platform/context.h"
#include "platform/program.h"
#include "realmode/entry_glue.h"

namespace platform {

namespace {
uint16_t Near(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }
}  // namespace

int ProgramStacks(uint16_t* low, uint16_t* high, int max) {
    const TaskStack task;
    const uint8_t* task_base = static_cast<const uint8_t*>(task.base());
    const struct {
        const uint8_t* low;
        const uint8_t* high;
    } stacks[] = {
        {task_base, task_base + task.size()},
        {EntryStack, EntryStackEnd},
        {StartupStack, StartupStackEnd},
    };
    int n = 0;
    for (const auto& s : stacks) {
        if (n == max) break;
        low[n] = Near(s.low);
        high[n] = Near(s.high);
        ++n;
    }
    return n;
}

}  // namespace platform
