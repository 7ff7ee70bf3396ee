// Loading and ending programs: the PSP and environment of each run, the
// program's own image (module-level data) for each native run, the .EXE
// file of an x86 program on the x86 core, termination and residency, and
// the images of resident programs until they free their memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc98/dos/process_block.h"
#include "platform/program.h"

namespace pc98 {
class Machine;
}

namespace pc98::dos {

class Dos;

struct RunResult {
    bool found = false;
    bool resident = false;
    uint8_t exit_code = 0;
    uint16_t psp = 0;
    uint16_t error = 0;  // EXEC's error code when the program did not run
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

class ProgramLoader {
public:
    ProgramLoader(Machine& machine, Dos& dos);
    ~ProgramLoader();

    // A program registered under a name replaces the one before.
    void Register(const platform::ProgramDescriptor& program);
    void RegisterImage(const std::string& name, std::vector<uint8_t> file);
    const Program* FindProgram(std::string_view name) const;
    // Runs PROGRAM as the shell does, with the typed command line's rest
    // as its tail and its first two arguments in the FCBs: a registered
    // program by its name, else an .EXE file on a drive. An x86 file that
    // is not an MZ image raises x86::GuestFault.
    RunResult Exec(std::string_view program, std::string_view tail);
    // INT 21h 4Bh 00h: runs the .EXE file `path` names (or the registered
    // program of that name) with the caller's parameter block. Returns
    // when it has ended; `error` when it could not run.
    RunResult Execute(std::string_view path, const ExecBlock& block);

    // INT 21h 4Dh: how the last program ended (AH 0, or 3 resident; AL its
    // code), once.
    uint16_t TakeReturnCode();

    // INT 21h 4Ch, 31h, 49h.
    void Exit(uint8_t exit_code) { Terminate(exit_code, false, 0); }
    void KeepResident(uint8_t exit_code, uint16_t paragraphs) { Terminate(exit_code, true, paragraphs); }
    bool FreeMemory(uint16_t segment);

    const std::vector<ResidentProgram>& residents() const { return residents_; }
    // Destroys the images of resident programs that freed their memory.
    void CollectFreedImages();

private:
    // A new process: environment, memory block and PSP. `needed` paragraphs
    // at least (PSP included), at most `wanted`.
    struct Process {
        uint16_t psp = 0;
        uint16_t paragraphs = 0;
    };
    struct Running {
        uint16_t psp;
        bool x86;
        bool terminated;
        bool resident;
        uint8_t exit_code;
    };

    // `error` gets EXEC's code when there is no process.
    std::optional<Process> CreateProcess(const ExecBlock& block, const std::string& path, uint16_t needed,
                                         uint16_t wanted, uint16_t& error);
    RunResult Run(const Program& program, const ExecBlock& block);
    RunResult ExecNative(const platform::ProgramDescriptor& desc, const std::string& path, const ExecBlock& block);
    RunResult ExecImage(const Program& program, const ExecBlock& block);
    // `name` with .EXE added when it has no extension, if `typed`.
    std::optional<Program> ProgramOnDrive(std::string_view name, bool typed);
    bool DriveValid(uint8_t fcb_drive);
    void Terminate(uint8_t exit_code, bool resident, uint16_t paragraphs);
    // The new run's PSP becomes the current one, its command tail the DTA,
    // as EXEC leaves them (EXEC.ASM).
    void BeginRun(uint16_t psp, bool x86);
    // Ends the innermost run (as 4Ch if it did not end itself); its parent
    // is the current PSP again.
    Running EndRun(RunResult& result);

    Machine& machine_;
    Dos& dos_;
    std::vector<Program> programs_;
    std::vector<Running> running_;
    std::vector<ResidentProgram> residents_;
    uint16_t return_code_ = 0;
};

}  // namespace pc98::dos
