#include "pc98/x86/core.h"

#include <algorithm>
#include <cstdio>

#include "pc98/machine.h"

namespace pc98::x86 {

namespace {

constexpr uint32_t kPages = Memory::kSize / Engine::kPageSize;
constexpr uint32_t kFlagsAlwaysSet = 0x0002;

std::string Format(const char* format, uint32_t a, uint32_t b = 0, uint32_t c = 0) {
    char text[96];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

platform::FarPtr At(const Registers& r) { return {static_cast<uint16_t>(r.eip), r.cs}; }

uint32_t Low(uint32_t reg, uint16_t v) { return (reg & 0xFFFF0000u) | v; }

void Push(Memory& mem, Registers& r, uint16_t v) {
    const auto sp = static_cast<uint16_t>(r.esp - 2);
    r.esp = Low(r.esp, sp);
    mem.SetWord(Memory::Linear(r.ss, sp), v);
}

platform::Regs ToRegs(const Registers& r) {
    platform::Regs g;
    g.ax = static_cast<uint16_t>(r.eax);
    g.bx = static_cast<uint16_t>(r.ebx);
    g.cx = static_cast<uint16_t>(r.ecx);
    g.dx = static_cast<uint16_t>(r.edx);
    g.si = static_cast<uint16_t>(r.esi);
    g.di = static_cast<uint16_t>(r.edi);
    g.bp = static_cast<uint16_t>(r.ebp);
    g.ds = r.ds;
    g.es = r.es;
    g.flags = static_cast<uint16_t>(r.eflags);
    return g;
}

// What a handler returns: the low words and DS, ES. The high words, SP,
// SS, FS and GS stay as they were.
void FromRegs(Registers& r, const platform::Regs& g) {
    r.eax = Low(r.eax, g.ax);
    r.ebx = Low(r.ebx, g.bx);
    r.ecx = Low(r.ecx, g.cx);
    r.edx = Low(r.edx, g.dx);
    r.esi = Low(r.esi, g.si);
    r.edi = Low(r.edi, g.di);
    r.ebp = Low(r.ebp, g.bp);
    r.ds = g.ds;
    r.es = g.es;
}

void SetFlags(Registers& r, uint16_t flags) { r.eflags = Low(r.eflags, flags) | kFlagsAlwaysSet; }

}  // namespace

Core::Core(Machine& machine) : machine_(machine), page_refs_(kPages, 0), trap_pages_(kPages, false) {}

Core::~Core() = default;

Engine& Core::engine() {
    if (!engine_) {
        Memory& mem = machine_.memory();
        mem.Write(Memory::Linear(kReturnSentinel.segment, kReturnSentinel.offset), kTrapOpcode, sizeof kTrapOpcode);
        engine_ = std::make_unique<Engine>(mem.Data(0), Memory::kSize, *this);
        engine_->SetProcessor(processor_);
        for (uint32_t p = 0; p < kPages; ++p) {
            if (page_refs_[p]) engine_->SetExecutable(p * Engine::kPageSize, (p + 1) * Engine::kPageSize, true);
        }
    }
    return *engine_;
}

void Core::SetProcessor(Processor p) {
    processor_ = p;
    if (engine_) engine_->SetProcessor(p);
}

void Core::AddCode(uint32_t begin, uint32_t end) {
    for (uint32_t p = begin / Engine::kPageSize; p < kPages && p * Engine::kPageSize < end; ++p) {
        if (page_refs_[p]++ == 0 && engine_)
            engine_->SetExecutable(p * Engine::kPageSize, (p + 1) * Engine::kPageSize, true);
    }
    CodeWritten(begin, end);
}

void Core::RemoveCode(uint32_t begin, uint32_t end) {
    for (uint32_t p = begin / Engine::kPageSize; p < kPages && p * Engine::kPageSize < end; ++p) {
        if (page_refs_[p] && --page_refs_[p] == 0 && engine_ && !trap_pages_[p])
            engine_->SetExecutable(p * Engine::kPageSize, (p + 1) * Engine::kPageSize, false);
    }
}

bool Core::IsCode(platform::FarPtr p) const {
    return page_refs_[Memory::Linear(p.segment, p.offset) / Engine::kPageSize] != 0;
}

void Core::CodeWritten(uint32_t begin, uint32_t end) {
    if (engine_) engine_->CodeChanged(begin, end);
}

void Core::Call(platform::FarPtr target, platform::Regs& regs, uint16_t flags) {
    Engine& e = engine();
    Memory& mem = machine_.memory();
    const bool nested = !activations_.empty();
    const Registers saved = e.Read();
    Registers r = nested ? saved : Registers{};
    if (!nested) {
        r.ss = kMachineStackSegment;
        r.esp = kMachineStackTop;
    }
    Activation act;
    act.ss = r.ss;
    act.sp = static_cast<uint16_t>(r.esp);
    Push(mem, r, regs.flags);
    Push(mem, r, kReturnSentinel.segment);
    Push(mem, r, kReturnSentinel.offset);
    FromRegs(r, regs);
    SetFlags(r, flags);
    r.cs = target.segment;
    r.eip = target.offset;
    act.into_program = InProgram(target.segment);
    if (act.into_program) CheckHighWords(r, "at its entry");
    e.Write(r);
    {
        Scope scope(activations_, act);
        Run(act);
    }
    const Registers out = e.Read();
    if (act.into_program) CheckHighWords(out, "at its return");
    regs = ToRegs(out);
    if (nested) e.Write(saved);
}

void Core::RunProgram(const ProgramEntry& entry) {
    Engine& e = engine();
    const bool nested = !activations_.empty();
    const Registers saved = e.Read();
    const uint16_t flags_before = machine_.native().flags();
    Registers r;
    r.cs = entry.cs;
    r.eip = entry.ip;
    r.ss = entry.ss;
    r.esp = entry.sp;
    r.ds = r.es = entry.psp;
    r.eax = entry.ax;
    SetFlags(r, platform::kInterruptFlag);
    e.Write(r);
    Activation act;
    act.program = true;
    {
        Scope scope(activations_, act);
        Run(act);
    }
    machine_.native().set_flags(flags_before);
    if (nested) e.Write(saved);
}

void Core::EndProgram() {
    for (auto it = activations_.rbegin(); it != activations_.rend(); ++it) {
        if ((*it)->program) {
            (*it)->ended = true;
            return;
        }
    }
}

void Core::Run(Activation& act) {
    Engine& e = *engine_;
    Pic8259& pic = machine_.pic();
    EventClock& clock = machine_.clock();
    bool stepped = false;  // one block ran to leave a possible interrupt shadow
    for (;;) {
        if (act.ended) return;
        const Registers r = e.Read();
        const platform::FarPtr at = At(r);
        if (at == kReturnSentinel) {
            if (!act.program && r.ss == act.ss && static_cast<uint16_t>(r.esp) == act.sp) return;
            Fault(r, Format("a return to the machine with SS:SP=%04X:%04X", r.ss, static_cast<uint16_t>(r.esp)));
        }
        platform::Handler handler;
        void* image;
        if (machine_.entries().Find(at, handler, image)) {
            Trap(act, handler, image, r);
            continue;
        }
        if (clock.Due()) clock.RunDue();

        const bool interrupts_on = (r.eflags & platform::kInterruptFlag) != 0;
        bool one_block = false;
        if (pic.pending() && interrupts_on) {
            // A shadow lasts one instruction: after one block it is over,
            // whatever the block's last bytes look like.
            if (stepped || !e.MayBeInInterruptShadow()) {
                stepped = false;
                DeliverInterrupt();
                continue;
            }
            one_block = true;
        }
        stepped = one_block;
        const Nanos now = clock.now();
        slice_end_ = std::min(clock.next_due(), now + kMaxSlice);
        const uint64_t budget =
            one_block ? 1 : static_cast<uint64_t>(std::max<Nanos>(1, NanosToClocks(slice_end_ - now)));
        const Stop stop = e.Run(budget, pic.pending() && !interrupts_on);
        ChargeUpTo(e.clocks());
        if (observer_) observer_(observer_context_);

        switch (stop.kind) {
            case StopKind::Slice:
                break;
            case StopKind::Halt:
                WaitForInterrupt();
                break;
            case StopKind::Interrupt:
                Dispatch(stop.vector);
                break;
            case StopKind::Refused:
                Refused(stop.vector);
                break;
            case StopKind::InvalidOpcode: {
                const Registers now_at = e.Read();
                if (At(now_at) == kReturnSentinel || machine_.entries().Has(At(now_at))) break;  // a trap
                const uint32_t op = Memory::Linear(now_at.cs, static_cast<uint16_t>(now_at.eip));
                Memory& mem = machine_.memory();
                Fault(now_at, Format("an invalid opcode (%02X %02X %02X)", mem.Byte(op), mem.Byte(op + 1),
                                     mem.Byte(op + 2)));
            }
            case StopKind::FetchFault: {
                const Registers now_at = e.Read();
                if (At(now_at) == kReturnSentinel || machine_.entries().Has(At(now_at))) {
                    AllowTraps(Memory::Linear(now_at.cs, static_cast<uint16_t>(now_at.eip)) / Engine::kPageSize);
                    break;
                }
                Fault(now_at, "a jump to memory that holds no code");
            }
            case StopKind::MemoryFault:
                Fault(e.Read(), "a memory access beyond the first megabyte");
        }
    }
}

// Unicorn begins a translation block at every fetch from memory without
// execute permission, before it finds the permission missing, and keeps
// the block's space until its buffer is flushed (about 1 KB a fetch): a
// trap reached that way costs the host memory at every visit. A page in
// which a trap is reached becomes executable, so that its trap's invalid
// opcode is translated once and cached. A jump elsewhere into such a page
// then runs what the memory holds, as the machine would, instead of
// stopping at once; IsCode still holds for x86 code only.
void Core::AllowTraps(uint32_t page) {
    if (trap_pages_[page]) return;
    trap_pages_[page] = true;
    if (!page_refs_[page]) engine_->SetExecutable(page * Engine::kPageSize, (page + 1) * Engine::kPageSize, true);
}

// INT 06h, as a 286 raises it: the return address is the instruction. A
// real 8086 or V30 has no such exception: it runs whatever the bytes mean
// to it (0F is POP CS, 60-6F repeat the jumps 70-7F, C0/C1 and C8/C9 are
// RET imm and RET, RETF imm and RETF; a V30 has its own 0F instructions),
// so a program runs astray instead; the core traps, so that a test shows
// it. When the handler returns to the same instruction, as the BIOS's
// IRET does, the processor would take INT 06h there for ever: the run
// ends instead.
void Core::Refused(uint8_t vector) {
    constexpr int kForEver = 16;
    const Registers r = engine_->Read();
    const platform::FarPtr at = At(r);
    if (!first_refused_) first_refused_ = at;
    refused_again_ = at == last_refused_ ? refused_again_ + 1 : 0;
    last_refused_ = at;
    if (refused_again_ >= kForEver) {
        Memory& mem = machine_.memory();
        const uint32_t op = Memory::Linear(r.cs, static_cast<uint16_t>(r.eip));
        Fault(r, "an instruction the " + std::string(ProcessorName(processor_)) +
                     Format(" does not have (%02X %02X %02X), and INT 06h returns to it again and again",
                            mem.Byte(op), mem.Byte(op + 1), mem.Byte(op + 2)));
    }
    engine_->Spend(kInterruptClocks);
    ChargeUpTo(engine_->clocks());
    Dispatch(vector);
}

void Core::Trap(Activation& act, const platform::Handler handler, void* image, Registers r) {
    Memory& mem = machine_.memory();
    const uint32_t frame = Memory::Linear(r.ss, static_cast<uint16_t>(r.esp));
    platform::Regs regs = ToRegs(r);
    regs.flags = mem.Word(frame + 4);
    Registers caller = r;  // where a fault is named: the caller's return address
    caller.eip = mem.Word(frame);
    caller.cs = mem.Word(frame + 2);
    if (InProgram(caller.cs)) CheckStack(caller, "at a call out of its code");
    NativeCode& native = machine_.native();
    native.set_flags(static_cast<uint16_t>(r.eflags));
    {
        // Put back however the handler ends (a guest fault thrown through).
        struct CallerScope {
            NativeCode& native;
            bool outer;
            std::optional<platform::FarPtr>& at;
            std::optional<platform::FarPtr> outer_at;
            ~CallerScope() {
                native.set_x86_caller(outer);
                at = outer_at;
            }
        } scope{native, native.x86_caller(), trap_caller_, trap_caller_};
        native.set_x86_caller(true);
        trap_caller_ = At(caller);
        handler(image, regs);
    }
    if (act.ended) return;
    // IRET, with the flags the handler leaves in the frame.
    r.eip = mem.Word(frame);
    r.cs = mem.Word(frame + 2);
    r.esp = Low(r.esp, static_cast<uint16_t>(r.esp + 6));
    FromRegs(r, regs);
    SetFlags(r, regs.flags);
    engine_->Write(r);
}

std::optional<platform::FarPtr> Core::TrapCaller() const {
    if (!machine_.native().x86_caller()) return std::nullopt;
    return trap_caller_;
}

platform::FarPtr Core::SuspendedStack() {
    const Registers r = engine().Read();
    return {static_cast<uint16_t>(r.esp), r.ss};
}

void Core::UseStack(platform::FarPtr stack) {
    Registers r = engine().Read();
    r.ss = stack.segment;
    r.esp = Low(r.esp, stack.offset);
    engine_->Write(r);
}

void Core::Dispatch(uint8_t vector) {
    Memory& mem = machine_.memory();
    Registers r = engine_->Read();
    Push(mem, r, static_cast<uint16_t>(r.eflags));
    Push(mem, r, r.cs);
    Push(mem, r, static_cast<uint16_t>(r.eip));
    r.eflags &= ~static_cast<uint32_t>(platform::kInterruptFlag | platform::kTrapFlag);
    const platform::FarPtr target = mem.Vector(vector);
    if (InProgram(target.segment) && !InProgram(r.cs)) CheckHighWords(r, "at its entry");
    r.cs = target.segment;
    r.eip = target.offset;
    engine_->Write(r);
}

void Core::DeliverInterrupt() {
    const Registers r = engine_->Read();
    if (InProgram(r.cs)) CheckStack(r, "at an interrupt");
    engine_->Spend(kInterruptClocks);
    ChargeUpTo(engine_->clocks());
    Dispatch(machine_.AcknowledgeInterrupt());
}

void Core::WaitForInterrupt() {
    const Registers r = engine_->Read();
    if (!(r.eflags & platform::kInterruptFlag)) Fault(r, "HLT with interrupts disabled");
    while (!machine_.pic().pending()) {
        if (machine_.clock().next_due() == kNever) Fault(r, "HLT with nothing left to wake it");
        machine_.WaitForEvent();
    }
}

void Core::ChargeUpTo(uint64_t clocks) {
    if (clocks <= charged_) return;
    const auto before = static_cast<Nanos>(ClocksToNanos(charged_));
    const auto after = static_cast<Nanos>(ClocksToNanos(clocks));
    charged_ = clocks;
    machine_.Charge(after - before);
}

uint8_t Core::PortIn(uint16_t port) {
    ChargeUpTo(engine_->clocks_before_block());
    const uint8_t v = machine_.DeviceIn(port);
    AfterPortAccess();
    return v;
}

void Core::PortOut(uint16_t port, uint8_t value) {
    ChargeUpTo(engine_->clocks_before_block());
    if (port == kIoDelayPort) {
        machine_.Charge(Machine::kIoDelayCost);
    } else {
        machine_.DeviceOut(port, value);
    }
    AfterPortAccess();
}

void Core::AfterPortAccess() {
    // An interrupt that became pending, or an event that now comes before
    // the slice would end, ends the slice at the next block.
    if (machine_.pic().pending() || machine_.clock().next_due() < slice_end_) engine_->RequestStop();
}

void Core::Fault(const Registers& r, const std::string& cause) { throw GuestFault(At(r), cause); }

void Core::CheckHighWords(const Registers& r, const char* when) {
    if (((r.esp | r.ebp) >> 16) == 0) return;
    Fault(r, std::string("the high words of ESP and EBP are not zero ") + when +
                 Format(" (ESP=%08X EBP=%08X)", r.esp, r.ebp));
}

// Compiled code keeps values in EBP: where it calls out or an interrupt
// comes, only ESP's high word must be zero.
void Core::CheckStack(const Registers& r, const char* when) {
    if (r.esp >> 16) Fault(r, std::string("the high word of ESP is not zero ") + when + Format(" (ESP=%08X)", r.esp));
    if (r.ss != rule_->stack_segment) return;  // the stack it was called on
    const auto sp = static_cast<uint16_t>(r.esp);
    for (const StackRule::Range& s : rule_->stacks) {
        if (sp >= s.low && sp <= s.high) return;
    }
    Fault(r, Format("SS:SP=%04X:%04X is outside its stacks ", r.ss, sp) + when);
}

}  // namespace pc98::x86
