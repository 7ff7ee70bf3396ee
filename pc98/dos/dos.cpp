#include "pc98/dos/dos.h"

#include "pc98/dos/process_block.h"
#include "pc98/machine.h"

namespace pc98::dos {

namespace {
constexpr uint16_t kOffInt20 = 0x0100;
constexpr uint16_t kOffInt22 = 0x0110;
constexpr uint16_t kOffInt23 = 0x0120;
constexpr uint16_t kOffInt24 = 0x0130;
constexpr uint16_t kOffInt28 = 0x0140;
constexpr uint16_t kOffInt2F = 0x0150;
constexpr uint16_t kOffInt21 = 0x0160;
constexpr uint16_t kOffInt00 = 0x0170;
constexpr uint16_t kOffInt29 = 0x0180;

// The list of lists (SYSVAR.INC's SysInitVars, as 3.x lays it out). The
// model keeps its drives, files and devices elsewhere: the drive and file
// chains are empty, and the device chain is the NUL device alone.
constexpr uint16_t kLolDriveChain = 0x00;
constexpr uint16_t kLolFileChain = 0x04;
constexpr uint16_t kLolSectorBytes = 0x10;
constexpr uint16_t kLolLastDrive = 0x21;
constexpr uint16_t kLolNulDevice = 0x22;  // its header: next, attributes, entries, name
constexpr uint16_t kNulAttributes = 0x8004;

constexpr char kShellEnvironment[] = "COMSPEC=A:\\COMMAND.COM\0PATH=A:\\\0";  // and the NUL that ends them

void WriteListOfLists(Memory& mem, uint16_t first_arena_header, int drives) {
    const uint32_t lol = Memory::Linear(kDosDataSegment, kListOfListsOffset);
    mem.SetWord(lol - 2, first_arena_header);
    for (const uint16_t chain : {kLolDriveChain, kLolFileChain, kLolNulDevice}) {
        mem.SetWord(lol + chain, 0xFFFF);
        mem.SetWord(lol + chain + 2, 0xFFFF);
    }
    mem.SetWord(lol + kLolSectorBytes, 512);
    mem.SetByte(lol + kLolLastDrive, static_cast<uint8_t>(drives));
    mem.SetWord(lol + kLolNulDevice + 4, kNulAttributes);
    mem.Write(lol + kLolNulDevice + 10, "NUL     ", 8);
}

}  // namespace

Dos::Dos(Machine& machine)
    : machine_(machine),
      clock_(machine.clock()),
      arena_(machine.memory(), kFirstArenaHeader, kMemoryTop),
      files_(machine.memory(), kShellPsp),
      disk_(machine, drives_),
      loader_(machine, *this),
      con_(machine.memory(), bell_) {
    NativeEntries& entries = machine_.entries();
    Memory& mem = machine_.memory();
    auto define = [&](uint8_t vector, uint16_t offset, platform::Handler h) {
        mem.SetVector(vector, entries.Define(kDosCodeSegment, offset, h, this));
    };
    define(0x00, kOffInt00, &Dos::DefaultInt00);
    define(0x20, kOffInt20, &Dos::DefaultInt20);
    define(0x21, kOffInt21, &Dos::Int21Entry);
    define(0x22, kOffInt22, &Dos::Iret);
    define(0x23, kOffInt23, &Dos::DefaultInt23);
    define(0x24, kOffInt24, &Dos::DefaultInt24);
    define(0x28, kOffInt28, &Dos::Iret);
    define(0x29, kOffInt29, &Dos::Int29Entry);
    define(0x2F, kOffInt2F, &Dos::Iret);
    own_int18_ = mem.Vector(0x18);
    own_int28_ = mem.Vector(0x28);

    // The shell that the foreground runs in: its block first in the arena,
    // then its environment, which programs it runs get copies of.
    WriteListOfLists(mem, arena_.first(), Drives::kCount);
    arena_.Allocate(kShellParagraphs, kShellPsp);
    const uint16_t env = arena_.Allocate(kShellEnvironmentParagraphs, kShellPsp).segment;
    mem.Write(Memory::Linear(env, 0), kShellEnvironment, sizeof kShellEnvironment);
    BuildPsp(mem, kShellPsp, kShellPsp, static_cast<uint16_t>(kShellPsp + kShellParagraphs), env);
    SetCurrentPsp(kShellPsp);
    SetTransferAddress({kPspCommandTail, kShellPsp});
    SetDataByte(kSdaWriteProtectError, 0xFF);
    SetDataByte(kSdaCurrentDrive, kDefaultDrive);
    con_.Reset();
}

uint8_t Dos::DataByte(uint16_t offset) const {
    return machine_.memory().Byte(Memory::Linear(kDosDataSegment, offset));
}

void Dos::SetDataByte(uint16_t offset, uint8_t v) {
    machine_.memory().SetByte(Memory::Linear(kDosDataSegment, offset), v);
}

uint16_t Dos::DataWord(uint16_t offset) const {
    return machine_.memory().Word(Memory::Linear(kDosDataSegment, offset));
}

void Dos::SetDataWord(uint16_t offset, uint16_t v) {
    machine_.memory().SetWord(Memory::Linear(kDosDataSegment, offset), v);
}

void Dos::EnterCall(DosCall* call, DosStack s) {
    stack_holders_[static_cast<std::size_t>(s)] = call;
    innermost_ = call;
}

void Dos::LeaveCall(DosCall* call, DosStack s, DosCall* outer) {
    if (stack_holders_[static_cast<std::size_t>(s)] == call) stack_holders_[static_cast<std::size_t>(s)] = nullptr;
    innermost_ = outer;
}

bool Dos::BeginCriticalError() {
    if (DataByte(kSdaErrorMode)) return false;
    SetDataByte(kSdaErrorMode, 1);
    // The INT 24h handler might not return (CTRLC.ASM).
    if (const uint8_t in_dos = DataByte(kSdaInDos)) SetDataByte(kSdaInDos, static_cast<uint8_t>(in_dos - 1));
    if (innermost_) innermost_->UseCallersStack();
    return true;
}

void Dos::EndCriticalError() {
    SetDataByte(kSdaInDos, static_cast<uint8_t>(DataByte(kSdaInDos) + 1));
    SetDataByte(kSdaErrorMode, 0);
    if (innermost_) innermost_->UseDosStack();
}

std::string Dos::TakeConsoleOutput() {
    std::string out;
    out.swap(console_);
    return out;
}

void Dos::Enter(bool console_function) {
    if (!machine_.keyboard_break_pending()) return;
    if (!break_on_ && !console_function) return;
    machine_.clear_keyboard_break();
    platform::Regs r{};
    machine_.native().Interrupt(0x23, r);
}

// A divide error nobody handles ends the program, as DOS's own handler does.
void Dos::DefaultInt00(void* self, platform::Regs&) {
    auto* dos = static_cast<Dos*>(self);
    dos->Print("Divide overflow\r\n");
    dos->Exit(0);
}

void Dos::DefaultInt20(void* self, platform::Regs&) { static_cast<Dos*>(self)->Exit(0); }

// DOS's own Ctrl-C handler would end the running program; the model only
// records that it was reached.
void Dos::DefaultInt23(void* self, platform::Regs&) {
    ++static_cast<Dos*>(self)->default_int23_calls_;
}

// DOS's own critical-error handler asks the user. The model prints the
// question and answers Fail.
void Dos::DefaultInt24(void* self, platform::Regs& r) {
    auto* dos = static_cast<Dos*>(self);
    ++dos->default_int24_calls_;
    const char drive = static_cast<char>('A' + r.al());
    dos->Print(std::string("Write protect error ") + ((r.ah() & kCritWrite) ? "writing" : "reading") +
               " drive " + drive + "\r\nAbort, Retry, Fail?F\r\n");
    r.set_al(kCritFail);
}

void Dos::PrintString(const uint8_t* text) {
    Enter(true);
    for (const uint8_t* p = text; *p != '$'; ++p) ConsoleOut(*p);
}

platform::DosDate Dos::GetDate() {
    Enter(false);
    return clock_.Date();
}

platform::DosTime Dos::GetTime() {
    Enter(false);
    return clock_.Time();
}

platform::DosResult Dos::FreeMemory(uint16_t segment) {
    if (!loader_.FreeMemory(segment)) return {false, platform::kDosBadMemoryBlock, 0};
    return {true, 0, 0};
}

// A pass of the wait (INT 18h, then INT 28h) is observable whenever a
// program has hooked either vector: its handler may look at anything an
// interrupt or the passing time changed, and x86 code costs virtual time
// by the instruction. The BIOS's and DOS's own handlers cost nothing and
// change nothing but the vertical-sync arming (the keyboard sense disarms
// it), which only an interrupt handler can have set again since the last
// pass. So while both vectors are the machine's own, a pass runs only
// after an interrupt.
bool Dos::IdlePassObservable(uint64_t interrupts_at_last_pass) const {
    const Memory& mem = machine_.memory();
    return mem.Vector(0x18) != own_int18_ || mem.Vector(0x28) != own_int28_ ||
           machine_.interrupts_taken() != interrupts_at_last_pass;
}

void Dos::ConsoleWait(Nanos until) {
    constexpr uint8_t kBufferedInput = 0x0A;
    DosCall call(*this, kBufferedInput, nullptr);
    uint64_t interrupts_at_last_pass = ~0ull;
    while (machine_.now() < until) {
        if (IdlePassObservable(interrupts_at_last_pass)) {
            platform::Regs sense{};
            sense.set_ah(0x01);  // keyboard BIOS: sense the buffer
            machine_.Boundary();
            machine_.native().Interrupt(0x18, sense);
            platform::Regs idle{};
            machine_.Boundary();
            machine_.native().Interrupt(0x28, idle);
            interrupts_at_last_pass = machine_.interrupts_taken();
        }
        machine_.IdleStep(until);
    }
}

}  // namespace pc98::dos
