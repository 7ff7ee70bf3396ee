#include "pc98/foreground.h"

#include <algorithm>

#include "pc98/machine.h"

namespace pc98 {

namespace {
constexpr uint16_t kSignatureAx = 0xD3A1;
constexpr uint16_t kSignatureBx = 0x6B52;
constexpr uint8_t kBusyQuery = 3;
// How often a waiting communications program asks whether it is done.
constexpr Nanos kPollSlice = 50 * kMillisecond;
}  // namespace

void Foreground::Settle() { machine_.dos().CollectFreedImages(); }

dos::RunResult Foreground::Run(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '/') ++i;
    const std::string_view program = line.substr(start, i - start);
    const std::string_view tail = line.substr(i);
    machine_.Boundary();
    dos::RunResult r = machine_.dos().Exec(program, tail);
    Settle();
    return r;
}

platform::Regs Foreground::Interrupt(uint8_t vector, platform::Regs regs) {
    machine_.Boundary();
    machine_.cpu().Interrupt(vector, regs);
    Settle();
    return regs;
}

platform::FarPtr Foreground::PutString(std::string_view bytes) {
    Memory& mem = machine_.memory();
    const uint32_t at = Memory::Linear(dos::kShellScratchSegment, 0);
    const std::size_t n = std::min<std::size_t>(bytes.size(), 0x1000 - 1);
    mem.Write(at, bytes.data(), n);
    mem.SetByte(at + static_cast<uint32_t>(n), 0);
    return {0, dos::kShellScratchSegment};
}

void Foreground::Idle(Nanos duration) {
    machine_.dos().ConsoleWait(machine_.now() + duration);
    Settle();
}

platform::Regs Foreground::Request(uint8_t code, std::string_view text, uint8_t dl) {
    platform::Regs r{};
    r.ax = kSignatureAx;
    r.bx = kSignatureBx;
    r.set_dh(code);
    r.set_dl(dl);
    const platform::FarPtr at = PutString(text);
    r.ds = at.segment;
    r.si = at.offset;
    return Interrupt(0x2F, r);
}

uint8_t Foreground::BusyQuery() { return Request(kBusyQuery).al(); }

bool Foreground::IdleUntilDone(Nanos limit, void (*each)(void*), void* context) {
    const Nanos end = machine_.now() + limit;
    while (BusyQuery() != 0) {
        if (machine_.now() >= end) return false;
        machine_.dos().ConsoleWait(std::min(end, machine_.now() + kPollSlice));
        Settle();
        if (each) each(context);
    }
    return true;
}

}  // namespace pc98
