#include "pc98/dos/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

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
constexpr uint16_t kOffDevice = 0x0200;  // device header INT 24h points at
}  // namespace

Dos::Dos(Machine& machine)
    : machine_(machine), clock_(machine.clock()), arena_(kArenaStart, kArenaEnd) {
    Cpu& cpu = machine_.cpu();
    Memory& mem = machine_.memory();
    auto define = [&](uint8_t vector, uint16_t offset, platform::Handler h) {
        mem.SetVector(vector, cpu.DefineEntry(kDosCodeSegment, offset, h, this));
    };
    define(0x00, kOffInt00, &Dos::DefaultInt00);
    define(0x20, kOffInt20, &Dos::DefaultInt20);
    define(0x21, kOffInt21, &Dos::Int21Entry);
    define(0x22, kOffInt22, &Dos::Iret);
    define(0x23, kOffInt23, &Dos::DefaultInt23);
    define(0x24, kOffInt24, &Dos::DefaultInt24);
    define(0x28, kOffInt28, &Dos::Iret);
    define(0x2F, kOffInt2F, &Dos::Iret);
    own_int18_ = mem.Vector(0x18);
    own_int28_ = mem.Vector(0x28);

    // The standard devices, and the shell that the foreground runs in.
    for (int i = 0; i < 3; ++i) {  // CON (handles 0, 1 and 2), AUX, PRN
        files_[static_cast<std::size_t>(i)].used = true;
        files_[static_cast<std::size_t>(i)].device = true;
        files_[static_cast<std::size_t>(i)].references = i == 0 ? 3 : 1;
    }
    const uint8_t jft[kHandlesPerProcess] = {0, 0, 0, 1, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    mem.Write(Memory::Linear(kShellPsp, kPspHandles), jft, sizeof jft);
    mem.SetWord(Memory::Linear(kShellPsp, kPspParent), kShellPsp);
    mem.SetByte(Memory::Linear(kShellPsp, kPspHandleCount), kHandlesPerProcess);
    psp_stack_.push_back(kShellPsp);
}

Dos::~Dos() {
    for (ResidentProgram& r : residents_) {
        if (r.descriptor) r.descriptor->destroy_image(r.image);
    }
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
    machine_.cpu().Interrupt(0x23, r);
}

// A divide error nobody handles ends the program, as DOS's own handler does.
void Dos::DefaultInt00(void* self, platform::Regs&) {
    auto* dos = static_cast<Dos*>(self);
    dos->console_ += "Divide overflow\r\n";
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
    dos->console_ += std::string("Write protect error ") +
                     ((r.ah() & kCritWrite) ? "writing" : "reading") + " drive " + drive +
                     "\r\nAbort, Retry, Fail?F\r\n";
    r.set_al(kCritFail);
}

void Dos::PrintString(const uint8_t* text) {
    Enter(true);
    for (const uint8_t* p = text; *p != '$'; ++p) console_ += static_cast<char>(*p);
}

platform::DosDate Dos::GetDate() {
    Enter(false);
    return clock_.Date();
}

platform::DosTime Dos::GetTime() {
    Enter(false);
    return clock_.Time();
}

uint8_t Dos::RaiseCriticalError(uint8_t ah, int drive, uint8_t code) {
    platform::Regs r{};
    r.set_ah(ah);
    r.set_al(static_cast<uint8_t>(drive));
    r.di = code;
    r.bp = kDosCodeSegment;
    r.si = kOffDevice;
    machine_.cpu().Interrupt(0x24, r);
    uint8_t answer = r.al();
    // DOS 3.1 and later turn an answer the error does not allow into Fail.
    if (answer == kCritIgnore && !(ah & kCritIgnoreAllowed)) answer = kCritFail;
    if (answer == kCritRetry && !(ah & kCritRetryAllowed)) answer = kCritFail;
    if (answer > kCritFail) answer = kCritFail;
    critical_errors_.push_back({ah, answer});
    return answer;
}

bool Dos::DiskTransfer(int drive, bool write, uint8_t area, uint16_t count, bool& ignored) {
    ignored = false;
    for (;;) {
        platform::Regs r{};
        r.set_ah(write ? kDiskWriteData : kDiskReadData);
        r.set_al(static_cast<uint8_t>(0x80 | drive));
        r.bx = count;
        r.es = kDiskBufferSegment;
        r.bp = 0;
        ++disk_calls_;
        machine_.Boundary();
        machine_.cpu().Interrupt(0x1B, r);  // through the vector: hooks see every call
        if (!r.carry()) return true;
        const uint8_t ah = static_cast<uint8_t>((write ? kCritWrite : 0) | area | kCritFailAllowed |
                                                kCritRetryAllowed | kCritIgnoreAllowed);
        const uint8_t answer = RaiseCriticalError(ah, drive, kErrorWriteProtect);
        if (answer == kCritRetry) continue;
        if (answer == kCritIgnore) {
            ignored = true;  // DOS carries on as if the data had been written
            return true;
        }
        return false;  // Fail; Abort is taken as Fail here
    }
}

void Dos::PerformDiskTransfer(platform::Regs& r) {
    const int drive = r.al() & 0x7F;
    const bool write = r.ah() == kDiskWriteData;
    Drive* d = drives_.Get(drive);
    const DiskTiming& timing = machine_.disk_timing();
    Nanos cost = timing.latency;
    if (timing.bytes_per_second)
        cost += static_cast<Nanos>(static_cast<uint64_t>(r.bx) * kSecond / timing.bytes_per_second);
    if (cost > 0) {
        // The disk BIOS waits for its controller with interrupts enabled.
        machine_.cpu().Sti();
        machine_.BusyFor(cost);
        machine_.cpu().Cli();
    }
    if (!d || (write && d->write_protected)) {
        r.set_ah(kDiskNotWritable);
        r.set_carry(true);
        return;
    }
    Staged& s = staged_;
    s.ok = true;
    uint8_t* buffer = machine_.memory().Data(Memory::Linear(kDiskBufferSegment, 0));
    switch (s.job) {
        case Job::Write: {
            const ssize_t n = pwrite(s.file->fd, buffer, s.count, s.offset);
            s.done = static_cast<uint16_t>(n < 0 ? 0 : n);
            break;
        }
        case Job::Read: {
            const ssize_t n = pread(s.file->fd, buffer, s.count, s.offset);
            s.done = static_cast<uint16_t>(n < 0 ? 0 : n);
            break;
        }
        case Job::Create: {
            const int fd = open(s.path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            s.ok = fd >= 0;
            s.file->fd = fd;
            break;
        }
        case Job::Truncate:
            s.ok = ftruncate(s.file->fd, s.offset) == 0;
            break;
        case Job::Unlink:
            s.ok = unlink(s.path.c_str()) == 0;
            break;
        case Job::Stamp: {
            const int64_t local = UnpackLocalTime(s.file->date, s.file->time);
            timespec ts[2];
            ts[0].tv_sec = local - kLocalOffsetSeconds;
            ts[0].tv_nsec = 0;
            ts[1] = ts[0];
            s.ok = futimens(s.file->fd, ts) == 0;
            break;
        }
        case Job::None:
        case Job::Nothing:
            break;
    }
    r.set_ah(0);
    r.set_carry(false);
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
    uint64_t interrupts_at_last_pass = ~0ull;
    while (machine_.now() < until) {
        if (IdlePassObservable(interrupts_at_last_pass)) {
            platform::Regs sense{};
            sense.set_ah(0x01);  // keyboard BIOS: sense the buffer
            machine_.Boundary();
            machine_.cpu().Interrupt(0x18, sense);
            platform::Regs idle{};
            machine_.Boundary();
            machine_.cpu().Interrupt(0x28, idle);
            interrupts_at_last_pass = machine_.interrupts_taken();
        }
        machine_.IdleStep(until);
    }
}

}  // namespace pc98::dos
