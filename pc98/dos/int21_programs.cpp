// INT 21h for programs that run programs and parse their names: 29h and
// 4Bh, and what a function this DOS does not have gives back.
#include <array>
#include <cstdio>

#include "pc98/dos/dos.h"
#include "pc98/machine.h"

namespace pc98::dos {

namespace {

constexpr uint8_t kExecLoadAndRun = 0x00;
constexpr uint8_t kExecLoadOnly = 0x01;
constexpr uint8_t kExecOverlay = 0x03;
constexpr uint16_t kParseWindow = 0x100;  // how far 29h reads ahead of DS:SI
// CTRLC.ASM's reset_environment returns to the parent through an IRET
// frame of its own making: these flags, CS:IP its terminate address, and
// the registers it saved on the parent's stack at 4Bh.
constexpr uint16_t kFlagsAfterExec = 0xF202;
// ExecBlock's fields in the caller's parameter block.
constexpr uint16_t kBlockEnvironment = 0x00;
constexpr uint16_t kBlockTail = 0x02;
constexpr uint16_t kBlockFcb1 = 0x06;
constexpr uint16_t kBlockFcb2 = 0x0A;

platform::FarPtr FarAt(const Memory& mem, uint32_t at) { return {mem.Word(at), mem.Word(at + 2)}; }

template <std::size_t N>
void ReadFar(const Memory& mem, platform::FarPtr from, std::array<uint8_t, N>& out) {
    mem.Read(Memory::Linear(from.segment, from.offset), out.data(), N);
}

}  // namespace

// MakeFcb reads the caller's memory from DS:SI; SI comes back past the
// name, AL says what it found, the flags stay the caller's.
void Dos::ParseFileName(platform::Regs& r, uint16_t caller_flags) {
    Memory& mem = machine_.memory();
    std::array<uint8_t, kParseWindow> text{};
    for (uint16_t i = 0; i < text.size(); ++i) text[i] = mem.Byte(Memory::Linear(r.ds, static_cast<uint16_t>(r.si + i)));
    std::array<uint8_t, 16> fcb{};
    const uint32_t at = Memory::Linear(r.es, r.di);
    mem.Read(at, fcb.data(), fcb.size());
    const FcbParse p = ParseFcbName(text, r.al(), fcb, [&](int drive) { return DriveExists(drive); });
    mem.Write(at, fcb.data(), fcb.size());
    r.flags = caller_flags;
    r.set_al(p.result);
    r.si = static_cast<uint16_t>(r.si + p.end);
}

// EXEC.ASM for AL = 0. The program runs to its end inside this call; the
// parent then gets its registers back as reset_environment leaves them.
void Dos::Execute(platform::Regs& r, const uint8_t* path) {
    if (r.al() != kExecLoadAndRun) {
        if (r.al() == kExecLoadOnly || r.al() == kExecOverlay) {
            char line[80];
            std::snprintf(line, sizeof line, "DOS: INT 21h AX=4B%02Xh: this DOS loads no program without running it",
                          r.al());
            machine_.Trace(line);
        }
        r.set_carry(true);
        r.ax = kDosInvalidFunction;
        return;
    }
    Memory& mem = machine_.memory();
    const uint32_t b = Memory::Linear(r.es, r.bx);
    ExecBlock block;
    block.environment = mem.Word(b + kBlockEnvironment);
    ReadFar(mem, FarAt(mem, b + kBlockTail), block.tail);
    ReadFar(mem, FarAt(mem, b + kBlockFcb1), block.fcb1);
    ReadFar(mem, FarAt(mem, b + kBlockFcb2), block.fcb2);
    block.terminate = machine_.x86().TrapCaller();
    RunResult result;
    {
        DosCall::Outside outside(innermost_call());
        result = loader_.Execute(reinterpret_cast<const char*>(path), block);
    }
    if (result.error) {
        r.set_carry(true);
        r.ax = result.error;
        return;
    }
    r.flags = kFlagsAfterExec;
}

// DISP.ASM's BadCall: a function beyond DOS's table returns AL = 0 and
// the caller's flags, no carry, since some programs would break on one.
void Dos::NoFunction(platform::Regs& r, uint16_t caller_flags) {
    char line[112];
    const std::optional<platform::FarPtr> caller = machine_.x86().TrapCaller();
    char from[24] = "native code";
    if (caller) std::snprintf(from, sizeof from, "%04X:%04X", caller->segment, caller->offset);
    std::snprintf(line, sizeof line, "DOS: INT 21h AH=%02Xh AL=%02Xh from %s: no such function, AL=0", r.ah(),
                  r.al(), from);
    machine_.Trace(line);
    r.flags = caller_flags;
    r.set_al(0);
}

}  // namespace pc98::dos
