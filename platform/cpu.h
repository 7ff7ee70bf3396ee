// Operations on the processor: the interrupt flag, software interrupts and
// far calls through the real-mode vector table, and the program's own entry
// points.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace platform {

// CLI / STI. Interrupts are delivered between platform calls while the flag
// is set.
void DisableInterrupts();
void EnableInterrupts();
bool InterruptsEnabled();
// STI; HLT: enables interrupts and waits until one has been taken. A
// caller that found nothing to do with interrupts disabled misses none
// that came meanwhile: the instruction after STI runs before any is taken.
void WaitForInterrupt();

// INT n: pushes the flags, clears IF and TF, and enters the handler whose far
// address is in vector n. On return the flags are those of the frame (IRET).
void SoftwareInterrupt(uint8_t vector, Regs& regs);

// PUSHF; CALL FAR target: how a hook calls the handler it replaced, as at
// its entry. The handler gets the registers and the flags of `regs` (the
// frame of the interrupt being handled) with IF and TF clear, as INT left
// them; IF stays as it is meanwhile. On return `regs` holds its registers
// and the flags it returned with (IRET), and so does the processor.
void CallInterruptHandler(FarPtr target, Regs& regs);

// JMP FAR target: hands the caller's frame on to another handler, which
// returns straight to the caller.
void JumpToHandler(FarPtr target, Regs& regs);

// A program's entry points lie in slots of its code segment: slot n at
// kFirstEntrySlot + n * kEntrySlotBytes, kEntrySlots of them. (A real-mode
// program has a stub in each, which its own entry code reaches.)
inline constexpr uint16_t kFirstEntrySlot = 0x0100;
inline constexpr uint16_t kEntrySlotBytes = 0x0080;
inline constexpr int kEntrySlots = 12;

constexpr uint16_t EntrySlotOffset(int slot) {
    return static_cast<uint16_t>(kFirstEntrySlot + slot * kEntrySlotBytes);
}

// The slot at `offset`, or -1 where no slot begins.
constexpr int EntrySlotAt(uint16_t offset) {
    const auto from_first = static_cast<uint16_t>(offset - kFirstEntrySlot);  // wraps below the first
    const int slot = from_first / kEntrySlotBytes;
    return from_first % kEntrySlotBytes == 0 && slot < kEntrySlots ? slot : -1;
}

// Makes the entry slot at CS:offset of the running program an entry point
// that resolves to `handler` with `image` as its data. Returns the far
// address. An offset where no slot begins is the program's fault: nothing
// is defined there.
FarPtr DefineEntry(uint16_t code_segment, uint16_t offset, Handler handler, void* image);
// The same for a hook, which must stay where it is while the entry is in
// use; `hook.image` is the program's data.
FarPtr DefineHookEntry(uint16_t code_segment, uint16_t offset, const Hook& hook);

}  // namespace platform

// An implementation may have some of these inline: it provides
// platform_inline/cpu.h on the build's include path.
#include "platform_inline/cpu.h"
