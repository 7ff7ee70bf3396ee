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

    // Idles until the resident copy's busy query answers 0, at most `limit`.
    // `each` (if given) runs between the slices of the wait. False at the
    // limit.
    bool IdleUntilDone(Nanos limit, void (*each)(void*) = nullptr, void* context = nullptr);

    // A request to the resident copy: INT 2Fh with BKR's signature, DH =
    // `code`, DL = `dl`, and `text` with a NUL after it at DS:SI.
    platform::Regs Request(uint8_t code, std::string_view text = {}, uint8_t dl = 0);
    // The busy query (request 3): AL.
    uint8_t BusyQuery();

private:
    void Settle();

    Machine& machine_;
};

}  // namespace pc98
