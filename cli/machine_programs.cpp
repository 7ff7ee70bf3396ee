#include "cli/machine_programs.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "cli/status_reader.h"
#include "pc98/dos/mz_image.h"
#include "pc98/machine.h"
#include "programs/client/bkrc_program.h"
#include "programs/hook/hook_program.h"
#include "programs/term/term_program.h"
#include "resident/1_image/resident_image.h"
#include "resident/1_image/status_block.h"
#include "resident/8_program/startup.h"

namespace cli {

namespace {

const pc98::dos::ResidentProgram* ResidentX86Bkr(pc98::Machine& machine) {
    for (const auto& r : machine.dos().residents()) {
        if (!r.descriptor && !r.freed && StatusBlockOf(machine, r.start.psp)) return &r;
    }
    return nullptr;
}

const bkr::StatusBlock* StatusView(pc98::Machine& machine, uint16_t psp) {
    const std::optional<uint32_t> at = StatusBlockOf(machine, psp);
    return at ? reinterpret_cast<const bkr::StatusBlock*>(machine.memory().Data(*at)) : nullptr;
}

}  // namespace

void RegisterPrograms(pc98::Machine& machine) {
    machine.dos().Register(bkr::kBkrProgram);
    machine.dos().Register(programs::kHookProgram);
    machine.dos().Register(programs::kTermProgram);
    machine.dos().Register(programs::kBkrcProgram);
}

std::optional<std::vector<uint8_t>> ReadX86Program(const std::string& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot read " + file + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read " + file + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string why;
    if (!pc98::dos::ParseMz(bytes, why)) {
        error = file + " is not an MZ image: " + why;
        return std::nullopt;
    }
    return bytes;
}

void UseBkrProgram(pc98::Machine& machine, std::vector<uint8_t> program) {
    machine.dos().RegisterImage("BKR", std::move(program));
}

void UseTermProgram(pc98::Machine& machine, std::vector<uint8_t> program) {
    machine.dos().RegisterImage("TERM", std::move(program));
}

bkr::ResidentImage* ResidentBkr(pc98::Machine& machine) {
    for (const auto& r : machine.dos().residents()) {
        if (r.descriptor == &bkr::kBkrProgram && !r.freed) return static_cast<bkr::ResidentImage*>(r.image);
    }
    return nullptr;
}

std::optional<pc98::x86::StackRule> ResidentStackRule(pc98::Machine& machine) {
    const pc98::dos::ResidentProgram* r = ResidentX86Bkr(machine);
    if (!r) return std::nullopt;
    const bkr::StatusBlock& s = *StatusView(machine, r->start.psp);
    pc98::x86::StackRule rule;
    rule.code_begin = r->start.psp;
    rule.code_end = static_cast<uint16_t>(r->start.psp + (r->code_end - r->code_begin) / 16);
    rule.stack_segment = machine.memory().Word(pc98::Memory::Linear(r->start.psp, bkr::kPspDataSegmentWord));
    for (int i = 0; i < 3; ++i) {
        if (s.StackHigh[i] > s.StackLow[i]) rule.stacks.push_back({s.StackLow[i], s.StackHigh[i]});
    }
    return rule;
}

X86BkrWatch::~X86BkrWatch() {
    if (status_) {
        machine_.x86().SetSliceObserver(nullptr, nullptr);
        machine_.x86().SetStackRule(std::nullopt);
    }
}

void X86BkrWatch::Update() {
    const pc98::dos::ResidentProgram* r = ResidentX86Bkr(machine_);
    status_ = r ? StatusView(machine_, r->start.psp) : nullptr;
    machine_.x86().SetStackRule(ResidentStackRule(machine_));
    machine_.x86().SetSliceObserver(status_ ? &X86BkrWatch::AfterSlice : nullptr, this);
    if (status_) switches_ = status_->SwitchCount;
}

void X86BkrWatch::AfterSlice(void* self) {
    auto& w = *static_cast<X86BkrWatch*>(self);
    const uint16_t now = w.status_->SwitchCount;
    // The switches since the last look, each the other way, the last one
    // into the state the block shows.
    const int n = std::min(static_cast<uint16_t>(now - w.switches_), uint16_t{4});
    w.switches_ = now;
    const bool running = w.status_->TaskRunning != 0;
    for (int i = n - 1; i >= 0; --i) w.machine_.TraceTaskSwitch(i % 2 == 0 ? running : !running);
}

}  // namespace cli
