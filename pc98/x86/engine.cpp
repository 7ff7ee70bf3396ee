#include "pc98/x86/engine.h"

#include <cstdio>
#include <cstdlib>

namespace pc98::x86 {

namespace {

constexpr std::size_t kCountSlots = 4096;  // a power of two
constexpr uint32_t kInterruptFlag = 0x0200;

constexpr uint8_t kOpSti = 0xFB;
constexpr uint8_t kOpPopSs = 0x17;
constexpr uint8_t kOpMovSreg = 0x8E;  // MOV Sreg, r/m16; reg field 2 is SS
constexpr int kMovSsLongest = 8;      // prefixes, opcode, ModR/M, SIB, disp32

[[noreturn]] void Fail(const char* what, uc_err err) {
    std::fprintf(stderr, "bkr98: the x86 engine: %s: %s\n", what, uc_strerror(err));
    std::abort();
}

void Check(const char* what, uc_err err) {
    if (err != UC_ERR_OK) Fail(what, err);
}

}  // namespace

Engine::Engine(uint8_t* memory, uint32_t size, PortHandler& ports)
    : memory_(memory), size_(size), ports_(ports), counts_(kCountSlots) {
    Check("open", uc_open(UC_ARCH_X86, UC_MODE_16, &uc_));
    Check("map memory", uc_mem_map_ptr(uc_, 0, size, UC_PROT_READ | UC_PROT_WRITE, memory));
    uc_hook h;
    Check("block hook", uc_hook_add(uc_, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(&OnBlock), this, 1, 0));
    Check("interrupt hook",
          uc_hook_add(uc_, &h, UC_HOOK_INTR, reinterpret_cast<void*>(&OnInterrupt), this, 1, 0));
    Check("IN hook", uc_hook_add(uc_, &h, UC_HOOK_INSN, reinterpret_cast<void*>(&OnIn), this, 1, 0,
                                 UC_X86_INS_IN));
    Check("OUT hook", uc_hook_add(uc_, &h, UC_HOOK_INSN, reinterpret_cast<void*>(&OnOut), this, 1, 0,
                                  UC_X86_INS_OUT));
}

Engine::~Engine() { uc_close(uc_); }

namespace {
constexpr int kRegisterIds[] = {
    UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_ESI,
    UC_X86_REG_EDI, UC_X86_REG_EBP, UC_X86_REG_ESP, UC_X86_REG_EIP, UC_X86_REG_EFLAGS,
    UC_X86_REG_CS,  UC_X86_REG_DS,  UC_X86_REG_ES,  UC_X86_REG_SS,  UC_X86_REG_FS,
    UC_X86_REG_GS,
};
constexpr int kRegisterCount = sizeof kRegisterIds / sizeof kRegisterIds[0];

void RegisterPointers(Registers& r, void* (&p)[kRegisterCount]) {
    void* list[kRegisterCount] = {&r.eax, &r.ebx, &r.ecx, &r.edx, &r.esi, &r.edi, &r.ebp, &r.esp,
                                  &r.eip, &r.eflags, &r.cs, &r.ds, &r.es, &r.ss, &r.fs, &r.gs};
    for (int i = 0; i < kRegisterCount; ++i) p[i] = list[i];
}
}  // namespace

Registers Engine::Read() const {
    Registers r;
    void* p[kRegisterCount];
    RegisterPointers(r, p);
    Check("read registers", uc_reg_read_batch(uc_, const_cast<int*>(kRegisterIds), p, kRegisterCount));
    return r;
}

void Engine::Write(const Registers& registers) {
    shadow_ = false;  // a jump by the machine: no instruction before it here
    Registers r = registers;
    void* p[kRegisterCount];
    RegisterPointers(r, p);
    Check("write registers", uc_reg_write_batch(uc_, const_cast<int*>(kRegisterIds), p, kRegisterCount));
}

Stop Engine::Run(uint64_t budget, bool until_interrupts_enabled) {
    stop_at_ = executed_ + (budget ? budget : 1);
    stop_requested_ = false;
    until_if_ = until_interrupts_enabled;
    stopped_in_block_ = false;
    interrupted_ = false;

    uint16_t cs = 0;
    uint32_t eip = 0;
    uc_reg_read(uc_, UC_X86_REG_CS, &cs);
    uc_reg_read(uc_, UC_X86_REG_EIP, &eip);
    const uc_err err = uc_emu_start(uc_, static_cast<uint64_t>(cs) * 16 + (eip & 0xFFFF), UINT64_MAX, 0, 0);

    Stop stop;
    shadow_ = false;
    if (stopped_in_block_) {
        // The stop left a linear address in EIP; the block there did not run.
        uc_reg_read(uc_, UC_X86_REG_CS, &cs);
        eip = (stopped_at_ - static_cast<uint32_t>(cs) * 16) & 0xFFFF;
        uc_reg_write(uc_, UC_X86_REG_EIP, &eip);
        shadow_ = TailMayShadow();
        return stop;
    }
    if (interrupted_) {
        stop.kind = StopKind::Interrupt;
        stop.vector = vector_;
        return stop;
    }
    switch (err) {
        case UC_ERR_OK:  // nothing else ends a slice by itself
            stop.kind = StopKind::Halt;
            break;
        case UC_ERR_INSN_INVALID:
            stop.kind = StopKind::InvalidOpcode;
            --executed_;  // counted with its block, but never executed
            break;
        case UC_ERR_FETCH_PROT:
        case UC_ERR_FETCH_UNMAPPED:
            stop.kind = StopKind::FetchFault;
            break;
        default:
            stop.kind = StopKind::MemoryFault;
            break;
    }
    return stop;
}

void Engine::OnBlock(uc_engine* uc, uint64_t address, uint32_t size, void* self) {
    auto& e = *static_cast<Engine*>(self);
    bool stop = e.executed_ >= e.stop_at_ || e.stop_requested_;
    if (!stop && e.until_if_) {
        uint32_t eflags = 0;
        uc_reg_read(uc, UC_X86_REG_EFLAGS, &eflags);
        stop = (eflags & kInterruptFlag) != 0;
    }
    if (stop) {
        e.stopped_in_block_ = true;
        e.stopped_at_ = static_cast<uint32_t>(address);
        uc_emu_stop(uc);
        return;
    }
    e.executed_before_block_ = e.executed_;
    e.executed_ += e.InstructionsIn(address, size);
    e.last_block_ = static_cast<uint32_t>(address);
    e.last_block_size_ = size;
}

uint16_t Engine::InstructionsIn(uint64_t address, uint32_t size) {
    const uint32_t a = static_cast<uint32_t>(address);
    BlockCount& slot = counts_[((a * 2654435761u) ^ size) & (kCountSlots - 1)];
    if (slot.count && slot.address == a && slot.size == size) return slot.count;
    uc_tb tb{};
    uint16_t count = 1;
    // A block of another size at the same address is one translated under
    // the interrupt shadow or the trap flag: one instruction.
    if (uc_ctl_request_cache(uc_, address, &tb) == UC_ERR_OK && tb.size == size && tb.icount > 0)
        count = tb.icount;
    slot = BlockCount{a, static_cast<uint16_t>(size), count};
    return count;
}

bool Engine::TailMayShadow() const {
    const uint32_t end = last_block_ + last_block_size_;
    if (last_block_size_ == 0 || end > size_) return false;
    const uint8_t last = memory_[end - 1];
    if (last == kOpSti || last == kOpPopSs) return true;
    for (int back = 2; back <= kMovSsLongest && back <= static_cast<int>(last_block_size_); ++back) {
        const uint32_t at = end - static_cast<uint32_t>(back);
        if (memory_[at] == kOpMovSreg && (memory_[at + 1] & 0x38) == 0x10) return true;
    }
    return false;
}

void Engine::OnInterrupt(uc_engine* uc, uint32_t vector, void* self) {
    auto& e = *static_cast<Engine*>(self);
    e.interrupted_ = true;
    e.vector_ = static_cast<uint8_t>(vector);
    uc_emu_stop(uc);
}

uint32_t Engine::OnIn(uc_engine*, uint32_t port, int size, void* self) {
    auto& e = *static_cast<Engine*>(self);
    uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value |= static_cast<uint32_t>(e.ports_.PortIn(static_cast<uint16_t>(port + i))) << (8 * i);
    return value;
}

void Engine::OnOut(uc_engine*, uint32_t port, int size, uint32_t value, void* self) {
    auto& e = *static_cast<Engine*>(self);
    for (int i = 0; i < size; ++i)
        e.ports_.PortOut(static_cast<uint16_t>(port + i), static_cast<uint8_t>(value >> (8 * i)));
}

void Engine::SetExecutable(uint32_t begin, uint32_t end, bool executable) {
    begin &= ~(kPageSize - 1);
    end = (end + kPageSize - 1) & ~(kPageSize - 1);
    if (end > size_) end = size_;
    if (begin >= end) return;
    const uint32_t perms = UC_PROT_READ | UC_PROT_WRITE | (executable ? UC_PROT_EXEC : 0);
    Check("protect memory", uc_mem_protect(uc_, begin, end - begin, perms));
    // Blocks translated there may be chained to others; they must go.
    CodeChanged(begin, end);
}

void Engine::CodeChanged(uint32_t begin, uint32_t end) {
    if (begin >= end) return;
    uc_ctl_remove_cache(uc_, begin, end);
    for (BlockCount& c : counts_) {
        if (c.address < end && c.address + c.size > begin) c = BlockCount{};
    }
}

}  // namespace pc98::x86
