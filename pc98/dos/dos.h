// The MS-DOS model: the INT 21h functions the system uses, the console (its
// output drawn by the PC-9801's console driver, and its idle wait), and the
// clock; files on host folders through the system file table and the disk
// path (INT 1Bh, INT 24h); programs through the loader, native (a
// descriptor) or x86 .EXE files run on the x86 core, which call DOS through
// INT 21h at register level.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc98/clock.h"
#include "pc98/console/console.h"
#include "pc98/dos/disk_path.h"
#include "pc98/dos/dos_call.h"
#include "pc98/dos/dos_data.h"
#include "pc98/dos/dos_clock.h"
#include "pc98/dos/dos_layout.h"
#include "pc98/dos/drives.h"
#include "pc98/dos/file_table.h"
#include "pc98/dos/memory_arena.h"
#include "pc98/dos/program_loader.h"
#include "platform/dos.h"
#include "platform/program.h"
#include "platform/types.h"

namespace pc98 {
class Machine;
}

namespace pc98::dos {

// INT 21h's error for a function or subfunction it does not have.
inline constexpr uint16_t kDosInvalidFunction = 0x01;

class Dos {
public:
    explicit Dos(Machine& machine);

    Machine& machine() { return machine_; }

    Drives& drives() { return drives_; }
    DosClock& clock() { return clock_; }
    MemoryArena& arena() { return arena_; }
    FileTable& files() { return files_; }

    // What reached the console, and what was written to the serial port
    // and the printer, as bytes (Shift-JIS), kept until taken.
    std::string TakeConsoleOutput();
    // DOS's own messages, through the console as function 09h prints.
    void Print(std::string_view text);
    // The console driver, which draws the screen.
    console::Console& con() { return con_; }
    void SetBreakChecking(bool on) { break_on_ = on; }  // BREAK ON / OFF

    // Programs (the loader's).
    void Register(const platform::ProgramDescriptor& program) { loader_.Register(program); }
    void RegisterImage(const std::string& name, std::vector<uint8_t> file) {
        loader_.RegisterImage(name, std::move(file));
    }
    const Program* FindProgram(std::string_view name) const { return loader_.FindProgram(name); }
    RunResult Exec(std::string_view program, std::string_view tail) { return loader_.Exec(program, tail); }
    // The current PSP (CurrentPDB), whose handles the file functions use.
    uint16_t current_psp() const { return DataWord(kSdaCurrentPsp); }
    void SetCurrentPsp(uint16_t psp) { SetDataWord(kSdaCurrentPsp, psp); }
    // Whether drive `drive` (0 = A:) exists, as a drive in an FCB must.
    bool DriveExists(int drive) { return drive >= 0 && drive < Drives::kCount && drives_.Get(drive); }
    const std::vector<ResidentProgram>& residents() const { return loader_.residents(); }
    void CollectFreedImages() { loader_.CollectFreedImages(); }

    // DOS's wait for console input (in function 0Ah, on the I/O stack):
    // keyboard sense through INT 18h and the idle call INT 28h, over and
    // over, until `until`.
    void ConsoleWait(Nanos until);

    // DOS's variables in memory (dos_data.h).
    uint8_t DataByte(uint16_t offset) const;
    void SetDataByte(uint16_t offset, uint8_t v);
    uint16_t DataWord(uint16_t offset) const;
    void SetDataWord(uint16_t offset, uint16_t v);

    // The calls in progress (dos_call.h): who holds each stack, and the
    // innermost call.
    const DosCall* stack_holder(DosStack s) const { return stack_holders_[static_cast<std::size_t>(s)]; }
    DosCall* innermost_call() const { return innermost_; }
    void EnterCall(DosCall* call, DosStack s);
    void LeaveCall(DosCall* call, DosStack s, DosCall* outer);
    // Around an INT 24h: false if one is in progress already (MS-DOS then
    // fails the call without asking). Meanwhile ErrorMode is set, InDOS
    // counts one call less, and x86 work runs on the caller's stack.
    bool BeginCriticalError();
    void EndCriticalError();

    // The disk BIOS's side of a transfer the DOS model put to INT 1Bh.
    void PerformDiskTransfer(platform::Regs& regs) { disk_.PerformDiskTransfer(regs); }

    // What the DOS model saw, for tests.
    const std::vector<CriticalErrorRecord>& critical_errors() const { return disk_.critical_errors(); }
    uint64_t disk_calls() const { return disk_.disk_calls(); }
    uint64_t default_int24_calls() const { return default_int24_calls_; }
    uint64_t default_int23_calls() const { return default_int23_calls_; }

    // INT 21h at register level, as x86 programs call it.
    void Int21(platform::Regs& regs);

    // INT 21h.
    void PrintString(const uint8_t* text);
    void SetTransferAddress(platform::FarPtr dta) {
        SetDataWord(kSdaTransferAddress, dta.offset);
        SetDataWord(kSdaTransferAddress + 2, dta.segment);
    }
    platform::FarPtr TransferAddress() const {
        return {DataWord(kSdaTransferAddress), DataWord(kSdaTransferAddress + 2)};
    }
    platform::DosDate GetDate();
    platform::DosTime GetTime();
    void KeepResident(uint8_t exit_code, uint16_t paragraphs) { loader_.KeepResident(exit_code, paragraphs); }
    platform::DosResult Create(const uint8_t* name, uint16_t attributes);
    platform::DosResult Open(const uint8_t* name, uint8_t mode);
    platform::DosResult Close(uint16_t handle);
    platform::DosResult Read(uint16_t handle, uint8_t* buffer, uint16_t count);
    platform::DosResult Write(uint16_t handle, const uint8_t* buffer, uint16_t count);
    platform::DosResult Delete(const uint8_t* name);
    platform::DosResult Seek(uint16_t handle, uint8_t origin, int32_t offset);
    platform::DosResult FreeMemory(uint16_t segment);
    void Exit(uint8_t exit_code) { loader_.Exit(exit_code); }
    platform::DosResult FindFirst(const uint8_t* name, uint16_t attributes);
    platform::DosResult FindNext();
    platform::DosResult GetFileTime(uint16_t handle);
    platform::DosResult SetFileTime(uint16_t handle, uint16_t time, uint16_t date);

private:
    static void DefaultInt00(void*, platform::Regs&);
    static void DefaultInt20(void*, platform::Regs&);
    static void Int21Entry(void* self, platform::Regs& r) { static_cast<Dos*>(self)->Int21(r); }
    static void DefaultInt23(void*, platform::Regs&);
    static void DefaultInt24(void*, platform::Regs&);
    static void Int29Entry(void* self, platform::Regs& r);
    static void Iret(void*, platform::Regs&) {}

    // The console's side of DOS (console_io.cpp): OUTT, which keeps the
    // column and expands tabs; RAWOUT, through INT 29h; the CON device.
    void ConsoleOut(uint8_t c);
    void RawOut(uint8_t c);
    void ConsoleDevice(uint8_t c);
    platform::DosResult WriteConsole(const uint8_t* buffer, uint16_t count);

    // BEL: the buzzer, while DOS keeps the processor.
    class Bell : public console::ConsoleBell {
    public:
        explicit Bell(Machine& machine) : machine_(machine) {}
        void Ring() override;

    private:
        Machine& machine_;
    };

    void Enter(bool console_function);  // the Ctrl-C check at function entry
    bool IdlePassObservable(uint64_t interrupts_at_last_pass) const;
    // The entry of the current program's handle.
    OpenFile* FileOf(uint16_t handle) { return files_.Of(current_psp(), handle); }
    // The handle of the current program that now stands for `f`.
    platform::DosResult NewHandle(int handle, OpenFile& f);
    // The next entry of the search whose state the DTA holds, from the
    // `skip`th on, into the DTA.
    platform::DosResult FindFrom(uint16_t skip);
    // A handle on the device of a system file table entry (dos_devices.h).
    platform::DosResult OpenDevice(int entry);
    // INT 21h 48h, 4Ah.
    void AllocateMemory(platform::Regs& r);
    void ResizeMemory(platform::Regs& r);
    // INT 21h 29h, 4Bh (int21_programs.cpp; `path` is DS:DX's name), and
    // what a function this DOS does not have gives back.
    void ParseFileName(platform::Regs& r, uint16_t caller_flags);
    void Execute(platform::Regs& r, const uint8_t* path);
    void NoFunction(platform::Regs& r, uint16_t caller_flags);

    Machine& machine_;
    Drives drives_;
    DosClock clock_;
    MemoryArena arena_;
    FileTable files_;
    DiskPath disk_;
    ProgramLoader loader_;
    std::string console_;
    Bell bell_{machine_};
    console::Console con_;
    uint8_t column_ = 0;        // CARPOS: the column as DOS counts what it wrote
    uint8_t status_count_ = 3;  // CharCo: a Ctrl-C check every 64th character
    bool break_on_ = false;
    std::array<DosCall*, 3> stack_holders_{};
    DosCall* innermost_ = nullptr;
    // The folders find-first has searched, by the number its state in the
    // DTA keeps (where MS-DOS keeps the directory's first cluster).
    std::vector<std::string> searched_folders_;
    platform::FarPtr own_int18_, own_int28_;  // the BIOS's and DOS's handlers
    uint64_t default_int24_calls_ = 0;
    uint64_t default_int23_calls_ = 0;
};

}  // namespace pc98::dos
