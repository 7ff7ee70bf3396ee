// The fuzzing platform's task switch. A yield returns at once, as if the
// foreground had had its turn: so the task needs no stack of its own and
// runs nested in the switch that starts it, and a task that ends leaves
// back to that switch with a longjmp (the resident code has nothing that
// unwinding would have to undo).
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include "platform/context.h"
#include "tests/fuzz/platform/platform_parts.h"

namespace platform {

namespace {

std::jmp_buf* g_started = nullptr;  // in the switch that started the running task

[[noreturn]] void Die(const char* what) {
    std::fprintf(stderr, "fuzz platform: context switch: %s\n", what);
    std::abort();
}

}  // namespace

void* TaskStack::base() const { return nullptr; }

void PrepareContext(CpuContext& context, TaskStack&, void (*entry)(void*), void* arg) {
    context.entry = entry;
    context.arg = arg;
}

void SwitchContext(CpuContext&, CpuContext& to) {
    if (!to.entry) {
        // The task yields (or, every other time, the scheduler's own half
        // of a yield runs on its side): the foreground's turn is over.
        fuzz_platform::Yielded();
        return;
    }
    void (*entry)(void*) = to.entry;
    to.entry = nullptr;
    std::jmp_buf ended;
    g_started = &ended;
    if (setjmp(ended) == 0) entry(to.arg);
    g_started = nullptr;
}

void LeaveContext(CpuContext&, CpuContext&) {
    if (!g_started) Die("a context left that was never started");
    std::longjmp(*g_started, 1);
}

}  // namespace platform
