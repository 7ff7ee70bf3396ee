// One call of a DOS function as MS-DOS's INT 21h dispatcher makes it
// (DISP.ASM): InDOS counted, the function's stack taken for as long as it
// runs, and for an x86 caller its registers kept on its own stack
// (save_world: ES DS BP DI SI DX CX BX AX below its INT frame) while DOS
// works on a stack of its own with interrupts enabled, then popped again
// at the exit (restore_world).
//
// Where a real DOS would crash, the machine stops with a GuestFault that
// says why: a function entered on a stack that another function still
// uses (an INT 28h handler or a critical-error handler calling what it
// must not), and registers that something overwrote on the caller's stack
// while DOS was away from it (an interrupt handler that built its frame
// there).
#pragma once

#include <cstdint>
#include <optional>

#include "pc98/dos/dos_data.h"
#include "pc98/x86/kept_registers.h"
#include "platform/types.h"

namespace pc98::dos {

class Dos;

class DosCall {
public:
    // `x86_caller`: the registers of the x86 code that trapped into DOS
    // (INT 21h through its vector), or null for a native caller.
    DosCall(Dos& dos, uint8_t function, const platform::Regs* x86_caller);
    ~DosCall();
    DosCall(const DosCall&) = delete;
    DosCall& operator=(const DosCall&) = delete;

    // Functions that MS-DOS runs on the caller's stack with interrupts
    // off, without counting InDOS: 33h, 50h, 51h, 62h, 64h.
    static bool OnCallersStack(uint8_t function);
    // The stack a function takes, ErrorMode as it is now.
    static DosStack StackFor(uint8_t function, bool error_mode);

    // The caller gets back what DOS saved for it: a GuestFault if
    // something overwrote it meanwhile.
    void CheckSavedRegisters() const;
    // Where DOS's own x86 work goes meanwhile: its stack, or, during
    // INT 24h, the caller's stack below what DOS saved there (CTRLC.ASM:
    // INT 24h runs on the caller's stack).
    void UseDosStack() const;
    void UseCallersStack() const;

    // The program that EXEC starts runs outside DOS: meanwhile InDOS and
    // DOS's stacks are as they were before this call (EXEC.ASM, exec_go).
    class Outside {
    public:
        explicit Outside(DosCall* call);
        ~Outside();
        Outside(const Outside&) = delete;
        Outside& operator=(const Outside&) = delete;

    private:
        DosCall* call_;
    };

private:
    Dos& dos_;
    uint8_t function_;
    bool counted_ = false;
    DosStack stack_ = DosStack::Disk;
    DosCall* outer_ = nullptr;
    std::optional<x86::KeptRegisters> kept_;
};

}  // namespace pc98::dos
