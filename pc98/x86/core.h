// The machine's x86 processor: real-mode x86 programs run on it beside the
// native ones, with the same devices, DOS and time.
//
// - A far address with a native handler (the BIOS, DOS, a native program)
//   is a trap: x86 code that reaches it (by INT n through the vector table,
//   PUSHF + CALL FAR, JMP FAR) stops, the handler runs on the registers of
//   the interrupt frame on the stack, and the core returns as IRET would.
// - Native code calling x86 code pushes the frame and the machine's return
//   sentinel on the stack of the x86 code suspended in a trap, or on the
//   machine's own stack when none is, and runs the core until x86 code
//   returns to the sentinel.
// - INT n and exceptions go through the vector table as the processor does.
//   Hardware interrupts are taken between slices while IF is set, never
//   during the one instruction after STI, MOV SS or POP SS; HLT waits for
//   the next one.
// - Time: each instruction costs the clocks a 386 takes for it in real
//   mode (instructions.cpp), at 16 MHz; taking an interrupt costs what
//   INT n does. IN and OUT are instructions like the others: the devices
//   add nothing but OUT 5Fh's I/O delay, the one wait the PC-98 defines.
//   A slice runs up to the next event of the machine.
// - The processor is a 386 unless set: as an 8086, V30 or 286 FLAGS bits
//   12-15 read as on that chip, and an instruction it does not have
//   raises INT 06h, as it does on a 286.
// - Faults of the guest end the run with a GuestFault naming CS:IP.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc98/clock.h"
#include "pc98/x86/engine.h"
#include "pc98/x86/guest_fault.h"
#include "pc98/x86/processor.h"
#include "pc98/x86/x86_code.h"
#include "platform/types.h"

namespace pc98 {
class Machine;
}

namespace pc98::x86 {

// Where native code's calls into x86 code return, and the stack they use
// when no x86 code is suspended: the foreground's, in the shell's memory.
inline constexpr platform::FarPtr kReturnSentinel{0x0FF0, 0xFD80};
inline constexpr uint16_t kMachineStackSegment = 0x1100;
inline constexpr uint16_t kMachineStackTop = 0x1000;

// The stacks a program's code may run on: checked whenever control passes
// between its code and other code. On a stack in its own stack segment SP
// must lie in one of `stacks`; another segment is the stack it was called
// on. The high word of ESP must be zero, and that of EBP where the code is
// entered and returns (elsewhere compiled code keeps values in EBP).
struct StackRule {
    uint16_t code_begin = 0, code_end = 0;  // paragraphs: CS in [begin, end) is its code
    uint16_t stack_segment = 0;
    struct Range {
        uint16_t low, high;  // [low, high] offsets; high is an empty stack
    };
    std::vector<Range> stacks;
};

// The registers a loaded program starts with.
struct ProgramEntry {
    uint16_t cs = 0, ip = 0, ss = 0, sp = 0, psp = 0;
    uint16_t ax = 0;  // what DOS says of the drives of the FCBs
};

class Core : public PortHandler, public X86Code {
public:
    static constexpr uint32_t kClockHz = 16'000'000;
    static constexpr uint64_t ClocksToNanos(uint64_t clocks) { return clocks * 125 / 2; }
    static constexpr Nanos NanosToClocks(Nanos nanos) { return nanos * 2 / 125; }
    // Taking an interrupt or an exception: as INT n.
    static constexpr uint64_t kInterruptClocks = 37;
    // A slice never runs longer, so that paced time keeps up with the cables.
    static constexpr Nanos kMaxSlice = kMillisecond;
    static constexpr uint16_t kIoDelayPort = 0x5F;

    explicit Core(Machine& machine);
    ~Core() override;

    // Execute permission: memory holding loaded code, [begin, end) linear.
    void AddCode(uint32_t begin, uint32_t end);
    void RemoveCode(uint32_t begin, uint32_t end);
    bool IsCode(platform::FarPtr p) const override;
    // The host wrote bytes that may have been executed before.
    void CodeWritten(uint32_t begin, uint32_t end) override;

    // Native code calls x86 code at `target`: the frame holds regs.flags,
    // the code starts with `flags`; on return regs holds what it left,
    // regs.flags the flags its IRET restored.
    void Call(platform::FarPtr target, platform::Regs& regs, uint16_t flags) override;

    // For a native handler that x86 code trapped into (NativeCode::x86_caller):
    // the caller's SS:SP, its INT frame on top, and the stack that x86 code
    // the handler runs meanwhile uses (the interrupts it takes while it
    // works, the vectors it calls), as a handler that switches to a stack of
    // its own does. The caller's SS:SP come back when the trap returns.
    platform::FarPtr SuspendedStack();
    void UseStack(platform::FarPtr stack);

    // Runs a loaded program until it terminates (EndProgram).
    void RunProgram(const ProgramEntry& entry);
    void EndProgram();

    // While a native handler runs for x86 code that called it (not for
    // native code, NativeCode::x86_caller): the return address of that call.
    std::optional<platform::FarPtr> TrapCaller() const;

    void SetStackRule(std::optional<StackRule> rule) { rule_ = std::move(rule); }
    // Called after every slice of x86 code.
    void SetSliceObserver(void (*observer)(void*), void* context) {
        observer_ = observer;
        observer_context_ = context;
    }

    // The processor, a 386 unless set (only while no x86 code runs).
    void SetProcessor(Processor p);
    // Where it first refused an instruction it does not have, with INT 06h.
    std::optional<platform::FarPtr> first_refused() const { return first_refused_; }

    uint64_t instructions() const { return engine_ ? engine_->executed() : 0; }
    uint64_t clocks() const { return engine_ ? engine_->clocks() : 0; }

    uint8_t PortIn(uint16_t port) override;
    void PortOut(uint16_t port, uint8_t value) override;

private:
    struct Activation {
        bool program = false;  // RunProgram; else a Call that ends at the sentinel
        bool ended = false;
        uint16_t ss = 0, sp = 0;  // where a Call's sentinel must find the stack
        bool into_program = false;
    };
    // Keeps the stack of activations, innermost last, whatever ends a run.
    struct Scope {
        Scope(std::vector<Activation*>& stack, Activation& a) : stack(stack) { stack.push_back(&a); }
        ~Scope() { stack.pop_back(); }
        std::vector<Activation*>& stack;
    };

    Engine& engine();
    void Run(Activation& act);
    void Trap(Activation& act, const platform::Handler handler, void* image, Registers r);
    void Dispatch(uint8_t vector);
    void DeliverInterrupt();
    void WaitForInterrupt();
    void AfterPortAccess();
    void AllowTraps(uint32_t page);
    void Refused(uint8_t vector);
    void ChargeUpTo(uint64_t clocks);
    [[noreturn]] void Fault(const Registers& r, const std::string& cause);

    bool InProgram(uint16_t cs) const { return rule_ && cs >= rule_->code_begin && cs < rule_->code_end; }
    void CheckHighWords(const Registers& r, const char* when);
    void CheckStack(const Registers& r, const char* when);

    Machine& machine_;
    std::unique_ptr<Engine> engine_;
    std::vector<uint16_t> page_refs_;  // per 4 KB page: code ranges that cover it
    std::vector<bool> trap_pages_;     // per 4 KB page: executable for the traps reached in it
    std::vector<Activation*> activations_;
    Processor processor_ = Processor::I386;
    std::optional<platform::FarPtr> first_refused_;
    platform::FarPtr last_refused_{};
    int refused_again_ = 0;
    uint64_t charged_ = 0;  // clocks
    Nanos slice_end_ = 0;
    std::optional<StackRule> rule_;
    std::optional<platform::FarPtr> trap_caller_;
    void (*observer_)(void*) = nullptr;
    void* observer_context_ = nullptr;
};

// The conversions hold the clock rate.
static_assert(Core::ClocksToNanos(Core::kClockHz) == kSecond && Core::NanosToClocks(kSecond) == Core::kClockHz);

}  // namespace pc98::x86
