// The foreground program, as a communications program or its script drives
// the machine from the DOS prompt: it runs programs, issues interrupts with
// its own strings in its own memory, and waits in DOS's console input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc98/clock.h"
#include "pc98/dos/dos.h"
#include "platform/types.h"

namespace pc98 {

class Machine;

class Foreground {
public:
    explicit Foreground(Machine& machine) : machine_(machine) {}

    // A typed command line (Shift-JIS bytes): the program name, then the
    // tail as DOS builds it, leading blank included.
    dos::RunResult Run(std::string_view command_line);

    // INT n from the foreground.
    platform::Regs Interrupt(uint8_t vector, platform::Regs regs);

    // Places `bytes` and a NUL in the foreground's own memory; DS:SI of it.
    platform::FarPtr PutString(std::string_view bytes);

    // Waits in DOS's console input for `duration` of virtual time.
    void Idle(Nanos duration);

    Machine& machine() { return machine_; }

private:
    void Settle();

    Machine& machine_;
};

}  // namespace pc98
