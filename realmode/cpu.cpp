// The processor, in real mode: the interrupt flag, calls through vectors,
// the program's entry points and a counted loop's pass.
#include <cstddef>

#include "platform/cpu.h"
#include "platform/memory.h"
#include "realmode/entry_glue.h"

namespace platform {

static_assert(offsetof(Regs, ax) == 0 && offsetof(Regs, es) == 16 && offsetof(Regs, flags) == 18 &&
                  sizeof(Regs) == 20,
              "entry.asm knows this layout");

namespace {

constexpr uint16_t kFirstEntry = 0x0100;
constexpr uint16_t kEntrySlotBytes = 0x80;

// What an entry stub hands its handler: the Regs, and beside them the far
// address the handler chains to.
struct EntryFrame {
    Regs regs;
    FarPtr chain;
};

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

FarPtr DefineEntry(uint16_t code_segment, uint16_t offset, Handler handler, void* image) {
    EntrySlot& slot = EntryTable[(offset - kFirstEntry) / kEntrySlotBytes];
    slot.handler = handler;
    slot.image = image;
    return {offset, code_segment};
}

void SpinPass() { asm volatile("nop"); }

}  // namespace platform
