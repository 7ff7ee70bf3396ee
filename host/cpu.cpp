// The processor's operations on the current machine: the interrupt flag,
// calls through vectors and the program's entry points. Each is a
// platform-call boundary: due events run and a pending interrupt is taken
// before the operation itself.
#include "pc98/machine.h"
#include "pc98/x86/guest_fault.h"
#include "platform/cpu.h"
#include "platform/native_hook.h"

namespace platform {

using pc98::Machine;

void DisableInterrupts() {
    Machine& m = Machine::Current();
    m.Boundary();
    m.native().Cli();
}

void EnableInterrupts() {
    Machine& m = Machine::Current();
    m.Boundary();
    m.native().Sti();
}

bool InterruptsEnabled() {
    Machine& m = Machine::Current();
    m.Boundary();
    return m.native().interrupts_enabled();
}

void WaitForInterrupt() {
    Machine& m = Machine::Current();
    m.native().Sti();
    m.Halt();
}

void SoftwareInterrupt(uint8_t vector, Regs& regs) {
    Machine& m = Machine::Current();
    m.Boundary();
    m.native().Interrupt(vector, regs);
}

void CallInterruptHandler(FarPtr target, Regs& regs) {
    Machine& m = Machine::Current();
    m.Boundary();
    m.native().CallFar(target, regs);
}

void JumpToHandler(FarPtr target, Regs& regs) {
    Machine& m = Machine::Current();
    m.Boundary();
    m.native().JumpFar(target, regs);
}

namespace {
// Where the real-mode build has no stub, no entry can be: the machine
// stops the program there rather than let it work here alone.
void CheckSlot(uint16_t code_segment, uint16_t offset) {
    if (EntrySlotAt(offset) < 0)
        throw pc98::x86::GuestFault(FarPtr{offset, code_segment}, "an entry where no entry slot begins");
}
}  // namespace

FarPtr DefineEntry(uint16_t code_segment, uint16_t offset, Handler handler, void* image) {
    CheckSlot(code_segment, offset);
    return Machine::Current().entries().Define(code_segment, offset, handler, image);
}

FarPtr DefineHookEntry(uint16_t code_segment, uint16_t offset, const Hook& hook) {
    CheckSlot(code_segment, offset);
    return Machine::Current().entries().Define(code_segment, offset, &RunHook, const_cast<Hook*>(&hook), hook.image);
}

}  // namespace platform
