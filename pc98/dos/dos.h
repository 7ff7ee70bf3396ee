// The MS-DOS model: the INT 21h functions the system uses, program loading
// with PSPs and terminate-and-stay-resident, the console and its idle wait,
// the clock, and files on host folders. File data reach the disk through
// the disk BIOS (INT 1Bh, through the vector table), and a disk error is
// put to whatever INT 24h handler is installed, so that hooks see what they
// would see on the machine.
//
// Programs are native (a descriptor) or x86 .EXE files run on the x86
// core, which call DOS through INT 21h at register level.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc98/clock.h"
#include "pc98/dos/dos_clock.h"
#include "pc98/dos/drives.h"
#include "pc98/dos/memory_arena.h"
#include "platform/dos.h"
#include "platform/program.h"
#include "platform/types.h"

namespace pc98 {
class Machine;
}

namespace pc98::dos {

// Fixed places of the DOS model in memory.
inline constexpr uint16_t kDosCodeSegment = 0x0070;
inline constexpr uint16_t kDiskBufferSegment = 0x0800;  // 32 KB transfer buffer
inline constexpr uint16_t kDiskBufferBytes = 0x8000;
inline constexpr uint16_t kShellPsp = 0x1000;
inline constexpr uint16_t kShellScratchSegment = 0x1200;  // the foreground's own data
inline constexpr uint16_t kArenaStart = 0x1400;
inline constexpr uint16_t kArenaEnd = 0xA000;
inline constexpr int kDefaultDrive = 2;  // C:, where relative names and programs are found

// PSP offsets.
inline constexpr uint16_t kPspMemoryTop = 0x02;
inline constexpr uint16_t kPspInt22 = 0x0A;
inline constexpr uint16_t kPspInt23 = 0x0E;
inline constexpr uint16_t kPspInt24 = 0x12;
inline constexpr uint16_t kPspParent = 0x16;
inline constexpr uint16_t kPspHandles = 0x18;
inline constexpr uint16_t kPspEnvironment = 0x2C;
inline constexpr uint16_t kPspHandleCount = 0x32;
inline constexpr uint16_t kPspCommandTail = 0x80;
inline constexpr int kHandlesPerProcess = 20;

// INT 24h: AH bits and answers.
inline constexpr uint8_t kCritWrite = 0x01;
inline constexpr uint8_t kCritAreaDirectory = 0x04;
inline constexpr uint8_t kCritAreaData = 0x06;
inline constexpr uint8_t kCritFailAllowed = 0x08;
inline constexpr uint8_t kCritRetryAllowed = 0x10;
inline constexpr uint8_t kCritIgnoreAllowed = 0x20;
inline constexpr uint8_t kCritNotDisk = 0x80;
inline constexpr uint8_t kCritIgnore = 0;
inline constexpr uint8_t kCritRetry = 1;
inline constexpr uint8_t kCritAbort = 2;
inline constexpr uint8_t kCritFail = 3;
inline constexpr uint8_t kErrorWriteProtect = 0x00;  // DI of INT 24h

// Disk BIOS (INT 1Bh) functions and results used by the DOS model.
inline constexpr uint8_t kDiskWriteData = 0x05;
inline constexpr uint8_t kDiskReadData = 0x06;
inline constexpr uint8_t kDiskNotWritable = 0x70;

struct RunResult {
    bool found = false;
    bool resident = false;
    uint8_t exit_code = 0;
    uint16_t psp = 0;
};

// A program DOS can run: native, or an .EXE file for the x86 core.
struct Program {
    std::string name;  // upper case, without extension
    const platform::ProgramDescriptor* native = nullptr;
    std::vector<uint8_t> file;
    std::string path;  // its DOS path, for the environment
};

// One resident program and its image (native) or its code (x86).
struct ResidentProgram {
    const platform::ProgramDescriptor* descriptor;  // null for an x86 program
    void* image;
    platform::ProgramStart start;
    bool freed = false;
    uint32_t code_begin = 0, code_end = 0;  // linear, an x86 program's memory
};

struct CriticalErrorRecord {
    uint8_t ah;
    uint8_t answer;
};

class Dos {
public:
    explicit Dos(Machine& machine);
    ~Dos();

    Drives& drives() { return drives_; }
    DosClock& clock() { return clock_; }
    MemoryArena& arena() { return arena_; }

    // Console output as bytes (Shift-JIS), kept until taken.
    std::string TakeConsoleOutput();
    void SetBreakChecking(bool on) { break_on_ = on; }  // BREAK ON / OFF

    // Programs. A program registered under a name replaces the one before.
    void Register(const platform::ProgramDescriptor& program);
    void RegisterImage(const std::string& name, std::vector<uint8_t> file);
    const Program* FindProgram(std::string_view name) const;
    // Runs PROGRAM with the typed command line's rest as its tail: a
    // registered program by its name, else an .EXE file on a drive.
    // An x86 file that is not an MZ image raises x86::GuestFault.
    RunResult Exec(std::string_view program, std::string_view tail);
    uint16_t current_psp() const { return psp_stack_.back(); }
    const std::vector<ResidentProgram>& residents() const { return residents_; }
    // Destroys the images of resident programs that freed their memory.
    void CollectFreedImages();

    // DOS's wait for console input: keyboard sense through INT 18h and the
    // idle call INT 28h, over and over, until `until`.
    void ConsoleWait(Nanos until);

    // The disk BIOS's side of a transfer the DOS model put to INT 1Bh.
    void PerformDiskTransfer(platform::Regs& regs);

    // What the DOS model saw, for tests.
    const std::vector<CriticalErrorRecord>& critical_errors() const { return critical_errors_; }
    uint64_t disk_calls() const { return disk_calls_; }
    uint64_t default_int24_calls() const { return default_int24_calls_; }
    uint64_t default_int23_calls() const { return default_int23_calls_; }

    // INT 21h at register level, as x86 programs call it.
    void Int21(platform::Regs& regs);

    // INT 21h.
    void PrintString(const uint8_t* text);
    void SetTransferAddress(platform::DosFindData* dta) { dta_ = dta; }
    platform::DosDate GetDate();
    platform::DosTime GetTime();
    void KeepResident(uint8_t exit_code, uint16_t paragraphs);
    platform::DosResult Create(const uint8_t* name, uint16_t attributes);
    platform::DosResult Open(const uint8_t* name, uint8_t mode);
    platform::DosResult Close(uint16_t handle);
    platform::DosResult Read(uint16_t handle, uint8_t* buffer, uint16_t count);
    platform::DosResult Write(uint16_t handle, const uint8_t* buffer, uint16_t count);
    platform::DosResult Delete(const uint8_t* name);
    platform::DosResult Seek(uint16_t handle, uint8_t origin, int32_t offset);
    platform::DosResult FreeMemory(uint16_t segment);
    void Exit(uint8_t exit_code);
    platform::DosResult FindFirst(const uint8_t* name, uint16_t attributes);
    platform::DosResult GetFileTime(uint16_t handle);
    platform::DosResult SetFileTime(uint16_t handle, uint16_t time, uint16_t date);

private:
    struct OpenFile {
        bool used = false;
        bool device = false;
        int fd = -1;          // -1 for a device or a file DOS only pretends to have
        std::string host_path;
        int drive = 0;
        uint8_t mode = 0;
        uint32_t position = 0;
        bool dirty = false;
        bool time_set = false;
        uint16_t time = 0, date = 0;
        int references = 0;
    };
    // One staged disk transfer: what the BIOS does at the host when the call
    // goes through.
    enum class Job { None, Write, Read, Create, Truncate, Unlink, Stamp, Nothing };
    struct Staged {
        Job job = Job::None;
        OpenFile* file = nullptr;
        std::string path;
        uint32_t offset = 0;
        uint16_t count = 0;
        uint16_t done = 0;
        bool ok = false;
    };
    static Staged Stage(Job job, OpenFile* file, uint32_t offset = 0, uint16_t count = 0) {
        Staged s;
        s.job = job;
        s.file = file;
        s.offset = offset;
        s.count = count;
        return s;
    }

    static void DefaultInt00(void*, platform::Regs&);
    static void DefaultInt20(void*, platform::Regs&);
    static void Int21Entry(void* self, platform::Regs& r) { static_cast<Dos*>(self)->Int21(r); }
    static void DefaultInt23(void*, platform::Regs&);
    static void DefaultInt24(void*, platform::Regs&);
    static void Iret(void*, platform::Regs&) {}

    void Enter(bool console_function);  // the Ctrl-C check at function entry
    bool IdlePassObservable(uint64_t interrupts_at_last_pass) const;
    // Puts one transfer to the disk BIOS, answering errors through INT 24h.
    // Returns false on Fail; `ignored` tells that DOS pretended success.
    bool DiskTransfer(int drive, bool write, uint8_t area, uint16_t count, bool& ignored);
    uint8_t RaiseCriticalError(uint8_t ah, int drive, uint8_t code);

    OpenFile* FileOf(uint16_t handle);
    int FreeHandleSlot();
    void Terminate(uint8_t exit_code, bool resident, uint16_t paragraphs);
    void ReleaseHandle(uint16_t psp, int slot);

    // A new process: environment, memory block and PSP. `needed` paragraphs
    // at least (PSP included), at most `wanted`.
    struct Process {
        uint16_t psp = 0;
        uint16_t paragraphs = 0;
    };
    std::optional<Process> CreateProcess(uint16_t needed, uint16_t wanted, const std::string& path,
                                         std::string_view tail);
    RunResult ExecNative(const platform::ProgramDescriptor& desc, const std::string& path,
                         std::string_view tail);
    RunResult ExecImage(const Program& program, std::string_view tail);
    std::optional<Program> ProgramOnDrive(std::string_view name);
    // INT 21h 48h, 4Ah.
    void AllocateMemory(platform::Regs& r);
    void ResizeMemory(platform::Regs& r);

    Machine& machine_;
    Drives drives_;
    DosClock clock_;
    MemoryArena arena_;
    std::string console_;
    bool break_on_ = false;
    platform::DosFindData* dta_ = nullptr;
    platform::FarPtr own_int18_, own_int28_;  // the BIOS's and DOS's handlers

    std::array<OpenFile, 64> files_{};  // the system file table
    Staged staged_;

    std::vector<Program> programs_;
    std::vector<uint16_t> psp_stack_;
    struct Running {
        uint16_t psp;
        bool x86;
        bool terminated;
        bool resident;
        uint8_t exit_code;
    };
    std::vector<Running> running_;
    // Ends the innermost run (as 4Ch if it did not end itself).
    Running EndRun(RunResult& result);
    std::vector<ResidentProgram> residents_;

    std::vector<CriticalErrorRecord> critical_errors_;
    uint64_t disk_calls_ = 0;
    uint64_t default_int24_calls_ = 0;
    uint64_t default_int23_calls_ = 0;
};

}  // namespace pc98::dos
