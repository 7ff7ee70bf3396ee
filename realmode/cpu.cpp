// The processor, in real mode: the interrupt flag, calls through vectors
// and the program's entry points.
#include <cstddef>

#include "platform/cpu.h"
#include "platform/memory.h"
#include "realmode/entry_glue.h"

namespace platform {

namespace {

// What an entry stub hands its handler: the Regs, and beside them the far
// address the handler chains to. entry.asm builds it with PUSHes, the
// chain target's segment first and AX last, so each field lies a word
// above the one pushed after it.
struct EntryFrame {
    Regs regs;
    FarPtr chain;
};

static_assert(offsetof(Regs, ax) == 0 && offsetof(Regs, bx) == 2 && offsetof(Regs, cx) == 4 &&
                  offsetof(Regs, dx) == 6 && offsetof(Regs, si) == 8 && offsetof(Regs, di) == 10 &&
                  offsetof(Regs, bp) == 12 && offsetof(Regs, ds) == 14 && offsetof(Regs, es) == 16 &&
                  offsetof(Regs, flags) == 18 && sizeof(Regs) == 20,
              "the words entry.asm pushes, in their order");
static_assert(offsetof(EntryFrame, chain) == sizeof(Regs) && offsetof(FarPtr, offset) == 0 &&
                  offsetof(FarPtr, segment) == 2 && sizeof(EntryFrame) == 24,
              "the chain target entry.asm pushes first");

// Code and data are near: an address is its offset in its segment.
uint16_t NearAddress(void (*code)()) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(code)); }

}  // namespace

void SoftwareInterrupt(uint8_t vector, Regs& regs) {
    const auto at = static_cast<uint16_t>(vector * 4);
    const FarPtr target{PeekWord(0, at), PeekWord(0, static_cast<uint16_t>(at + 2))};
    bkr_far_call(target, &regs, 1);
}

// The stub makes the jump once the handler has returned, with the caller's
// frame as it came: so this is the last thing a handler does, on its own
// Regs.
void JumpToHandler(FarPtr target, Regs& regs) { reinterpret_cast<EntryFrame&>(regs).chain = target; }

// An offset where no slot begins gets 0000:0000, and the entry tables stay
// as they are.
FarPtr DefineEntry(uint16_t code_segment, uint16_t offset, Handler handler, void* image) {
    const int slot = EntrySlotAt(offset);
    if (slot < 0) return {};
    EntryTable[slot] = {handler, image};
    EntryHooks[slot] = 0;
    EntryPaths[slot] = NearAddress(&entry_path_handler);
    return {offset, code_segment};
}

FarPtr DefineHookEntry(uint16_t code_segment, uint16_t offset, const Hook& hook) {
    const int slot = EntrySlotAt(offset);
    if (slot < 0) return {};
    EntryTable[slot] = {nullptr, hook.image};
    EntryHooks[slot] = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&hook));
    void (*path)() = &entry_path_work;
    if (hook.previous && hook.keep_results) {
        path = &entry_path_keep;
    } else if (hook.previous) {
        path = hook.wake[0] ? &entry_path_previous_wake : &entry_path_previous;
    } else if (hook.wake[0]) {
        path = &entry_path_wake;
    }
    EntryPaths[slot] = NearAddress(path);
    return {offset, code_segment};
}

}  // namespace platform
