// The programs the simulated machine can run from its DOS prompt, and what
// bkr98 reads of the resident copy of BKR.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc98/x86/core.h"

namespace bkr {
struct ResidentImage;
struct StatusBlock;
}  // namespace bkr
namespace pc98 {
class Machine;
}

namespace cli {

void RegisterPrograms(pc98::Machine& machine);
// The bytes of the x86 program in `file`; none, with why ("cannot read
// FILE: No such file or directory", "FILE is not an MZ image: ..."), if the
// file cannot be read or is no MZ image.
std::optional<std::vector<uint8_t>> ReadX86Program(const std::string& file, std::string& error);
// BKR, or TERM, is that x86 program from now on, in place of the built-in one.
void UseBkrProgram(pc98::Machine& machine, std::vector<uint8_t> program);
void UseTermProgram(pc98::Machine& machine, std::vector<uint8_t> program);

// The image of the resident copy of the built-in BKR, read as a debugger
// would; null if none is resident.
bkr::ResidentImage* ResidentBkr(pc98::Machine& machine);

// The stacks the code of a resident x86 BKR runs on, from its status block.
std::optional<pc98::x86::StackRule> ResidentStackRule(pc98::Machine& machine);

// Watches an x86 BKR once it is resident: the core checks the stacks its
// code runs on, and the trace shows its task switches, which its status
// block counts, after every slice of x86 code.
class X86BkrWatch {
public:
    explicit X86BkrWatch(pc98::Machine& machine) : machine_(machine) {}
    ~X86BkrWatch();
    X86BkrWatch(const X86BkrWatch&) = delete;
    X86BkrWatch& operator=(const X86BkrWatch&) = delete;

    // After a program ran: watches the resident x86 BKR, if there is one.
    void Update();

private:
    static void AfterSlice(void* self);

    pc98::Machine& machine_;
    const bkr::StatusBlock* status_ = nullptr;
    uint16_t switches_ = 0;
};

}  // namespace cli
