// The x86 processor itself: Unicorn in its 16-bit mode, executing in place
// on the machine's 1 MB of memory, run in slices.
//
// What Unicorn 2.0.1 does here, and how the engine deals with it:
// - It counts instructions exactly only with a hook on every instruction,
//   which costs most of its speed, and a stop from a hook leaves a linear
//   address in EIP. The engine counts at the start of every translated
//   block instead (its instruction count, every REP iteration included,
//   and its clocks on a 386, from the block's instructions classified once
//   when it is first seen), stops only there, and puts the true IP back
//   itself.
// - It always executes as a 386 or later. As an older processor the
//   engine looks at every instruction before it runs (a hook on each, the
//   slow path) and ends the slice on one that processor does not have.
// - It does not dispatch INT n or exceptions; a slice ends on them with the
//   vector, and whoever runs the engine follows the vector table.
// - IN and OUT reach the ports through hooks that cannot stop the
//   instruction; a port handler asks for a stop, which comes at the next
//   block boundary.
// - It enforces no 64 KB segment limit and knows nothing of the A20 gate:
//   an address past 1 MB is a memory fault.
#pragma once

#include <cstdint>
#include <vector>

#include <unicorn/unicorn.h>

#include "pc98/x86/instructions.h"
#include "pc98/x86/processor.h"

namespace pc98::x86 {

// The registers of the real-mode processor, 32 bits wide where the 386's are.
struct Registers {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
    uint32_t esi = 0, edi = 0, ebp = 0, esp = 0;
    uint32_t eip = 0, eflags = 0x0002;
    uint16_t cs = 0, ds = 0, es = 0, ss = 0, fs = 0, gs = 0;
};

// The I/O ports as the engine reaches them, one byte at a time.
class PortHandler {
public:
    virtual ~PortHandler() = default;
    virtual uint8_t PortIn(uint16_t port) = 0;
    virtual void PortOut(uint16_t port, uint8_t value) = 0;
};

// Why a slice ended. CS:IP is then where execution goes on.
enum class StopKind {
    Slice,          // the budget is spent, or a stop was asked for
    Halt,           // HLT; CS:IP is after it
    Interrupt,      // INT n or an exception; `vector`. CS:IP is the return address
    Refused,        // an instruction the processor does not have; `vector` (06h). CS:IP is the instruction
    InvalidOpcode,  // CS:IP is the opcode
    FetchFault,     // a jump to memory without execute permission; CS:IP is its target
    MemoryFault,    // a data access outside the 1 MB; CS:IP is approximate
};

struct Stop {
    StopKind kind = StopKind::Slice;
    uint8_t vector = 0;
    uint32_t address = 0;  // the faulting address of a memory fault
};

class Engine {
public:
    static constexpr uint32_t kPageSize = 0x1000;

    // `memory` is the machine's address space, `size` bytes (1 MB), mapped
    // in place without execute permission.
    Engine(uint8_t* memory, uint32_t size, PortHandler& ports);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The processor it is (a 386 unless set). Only while no slice runs.
    void SetProcessor(Processor p);

    // The registers; FLAGS bits 12-15 as the processor shows them.
    Registers Read() const;
    void Write(const Registers& r);

    // Runs from CS:IP until at least `budget` more clocks have passed (the
    // slice ends at the next block boundary), or until something else ends
    // it. With `until_interrupts_enabled` the slice also ends at the first
    // block boundary where IF is set.
    Stop Run(uint64_t budget, bool until_interrupts_enabled);
    // From a port handler: end the slice at the next block boundary.
    void RequestStop() { stop_requested_ = true; }

    // Every instruction executed so far, and the clocks a 386 takes for
    // them (see instructions.cpp).
    uint64_t executed() const { return executed_; }
    uint64_t clocks() const { return clocks_; }
    // Clocks the processor spends besides its instructions (taking an
    // interrupt).
    void Spend(uint64_t clocks) { clocks_ += clocks; }
    // The clocks before the block that is executing now: where a port
    // access happens, as closely as the engine knows.
    uint64_t clocks_before_block() const { return clocks_before_block_; }
    // False when the last instruction executed cannot have been STI, MOV SS
    // or POP SS, after which the processor takes no interrupt for one
    // instruction. True may be wrong; the caller then waits one block more.
    bool MayBeInInterruptShadow() const { return shadow_; }

    // Execute permission of whole pages, [begin, end) linear.
    void SetExecutable(uint32_t begin, uint32_t end, bool executable);
    // The bytes in [begin, end) changed behind the engine's back.
    void CodeChanged(uint32_t begin, uint32_t end);

    // An instruction the table does not know: about what a memory operand
    // costs.
    static constexpr uint16_t kUnknownClocks = 5;

private:
    // What the engine keeps of a translated block: its instructions and
    // their clocks, and how its last one hands control on.
    struct Block {
        uint32_t address = 0;
        uint16_t size = 0;
        uint16_t count = 0;  // 0: an empty slot
        uint16_t clocks = 0;
        uint8_t taken = 0;  // the last instruction's, see Instruction
        uint8_t first_components = 0;
        uint32_t leave = 0;  // see pending_end_
    };
    static constexpr uint32_t kAnywhere = UINT32_MAX;

    static void OnBlock(uc_engine* uc, uint64_t address, uint32_t size, void* self);
    static void OnInstruction(uc_engine* uc, uint64_t address, uint32_t size, void* self);
    static void OnInterrupt(uc_engine* uc, uint32_t vector, void* self);
    static uint32_t OnIn(uc_engine* uc, uint32_t port, int size, void* self);
    static void OnOut(uc_engine* uc, uint32_t port, int size, uint32_t value, void* self);
    const Block& BlockAt(uint32_t address, uint32_t size);
    [[gnu::noinline]] const Block& Classify(Block& slot, uint32_t address, uint32_t size);
    void Account(uint32_t address, const Block& b);
    static uint32_t Leave(Transfer t, uint32_t end);
    void ShowPushedFlags();
    bool TailMayShadow() const;

    uc_engine* uc_ = nullptr;
    uint8_t* memory_;
    uint32_t size_;
    PortHandler& ports_;

    Processor processor_ = Processor::I386;
    uc_hook inspect_hook_ = 0;  // below a 386: the hook on every instruction
    bool ran_ = false;

    uint64_t executed_ = 0;
    uint64_t clocks_ = 0;
    uint64_t clocks_before_block_ = 0;
    uint64_t stop_at_ = 0;
    bool stop_requested_ = false;
    bool until_if_ = false;
    bool stopped_in_block_ = false;
    uint32_t stopped_at_ = 0;  // linear address of the block not run
    bool interrupted_ = false;
    uint8_t vector_ = 0;
    uint32_t last_block_ = 0, last_block_size_ = 0;
    bool shadow_ = false;
    bool refused_ = false;
    uint32_t refused_at_ = 0;
    uint32_t pushed_flags_at_ = UINT32_MAX;  // below a 386: where PUSHF just put its word

    // The last instruction executed, if it hands control on: its m is known
    // with the next one. 0: it does not; kAnywhere: it always does; else
    // the address after it, where a conditional transfer not taken goes on.
    uint32_t pending_end_ = 0;
    uint8_t pending_taken_ = 0;

    std::vector<Block> blocks_;  // by address and size
};

}  // namespace pc98::x86
