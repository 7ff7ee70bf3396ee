#include "pc98/dos/program_loader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "pc98/dos/dos.h"
#include "pc98/dos/mz_image.h"
#include "pc98/machine.h"

namespace pc98::dos {

namespace {

constexpr uint16_t kPspParagraphs = 0x10;
constexpr uint16_t kMinimumHeap = 0x0401;  // what the run time asks for beyond the stack
constexpr uint16_t kResidentHeap = 0x0400;  // the 16 KB heap a native program keeps resident
constexpr uint16_t kMinimumResident = 6;   // 31h keeps at least the PSP's first 96 bytes
constexpr uint8_t kCr = 0x0D;
constexpr std::size_t kLongestTail = 126;  // the length byte and the CR fill the rest of 80h-FFh
constexpr uint8_t kExitKeepProcess = 3;    // 4Dh's AH for a program that stayed resident

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

ProgramLoader::ProgramLoader(Machine& machine, Dos& dos) : machine_(machine), dos_(dos) {}

ProgramLoader::~ProgramLoader() {
    // An x86 resident has a null descriptor and no image to destroy.
    for (ResidentProgram& r : residents_) {
        if (r.descriptor) r.descriptor->destroy_image(r.image);
    }
}

void ProgramLoader::Register(const platform::ProgramDescriptor& program) {
    Program p;
    p.name = program.name;
    // Only the pointer is kept, so the descriptor must outlive the loader. Its name must be in
    // upper case, because FindProgram compares it with an upper-case name.
    p.native = &program;
    p.path = "C:\\" + p.name + ".EXE";
    programs_.push_back(std::move(p));
}

void ProgramLoader::RegisterImage(const std::string& name, std::vector<uint8_t> file) {
    Program p;
    p.name = Upper(name);
    p.file = std::move(file);
    p.path = "C:\\" + p.name + ".EXE";
    programs_.push_back(std::move(p));
}

// Drive and directory are ignored, so b:\tools\edit.exe finds EDIT. The result points into
// programs_, and a later registration may invalidate it.
const Program* ProgramLoader::FindProgram(std::string_view name) const {
    std::string n = Upper(name);
    const std::size_t slash = n.find_last_of("\\:");
    if (slash != std::string::npos) n = n.substr(slash + 1);
    for (const char* ext : {".EXE", ".COM"}) {
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ext) == 0) n.resize(n.size() - 4);
    }
    // Searched from the newest, which is how a later registration replaces an earlier one of the
    // same name.
    for (auto p = programs_.rbegin(); p != programs_.rend(); ++p) {
        if (n == p->name) return &*p;
    }
    return nullptr;
}

std::optional<Program> ProgramLoader::ProgramOnDrive(std::string_view name, bool typed) {
    std::string file(name);
    const std::size_t slash = file.find_last_of("\\:");
    if (typed && file.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) file += ".EXE";
    uint16_t err;
    auto path = ParseDosPath(file, kDefaultDrive, false, err);
    if (!path || path->name.empty()) return std::nullopt;
    auto dir = dos_.drives().ResolveDirectory(*path, err);
    if (!dir) return std::nullopt;
    auto entry = dos_.drives().Find(*dir, path->name);
    if (!entry || entry->directory) return std::nullopt;
    std::ifstream in(*dir + "/" + entry->host_name, std::ios::binary);
    if (!in) return std::nullopt;
    Program p;
    p.file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    p.name = path->name.substr(0, path->name.find('.'));
    p.path = std::string(1, static_cast<char>('A' + path->drive)) + ":\\";
    for (const std::string& d : path->dirs) p.path += d + "\\";
    p.path += path->name;
    return p;
}

bool ProgramLoader::DriveValid(uint8_t fcb_drive) { return fcb_drive == 0 || dos_.DriveExists(fcb_drive - 1); }

// COMMAND.COM's part: the tail as typed, ended by CR, and the FCBs of its
// first two arguments.
RunResult ProgramLoader::Exec(std::string_view program, std::string_view tail) {
    const Program* p = FindProgram(program);
    std::optional<Program> on_drive;
    if (!p && (on_drive = ProgramOnDrive(program, true))) p = &*on_drive;
    if (!p) {
        dos_.Print("Bad command or file name\r\n");
        return RunResult{};
    }
    std::string why;
    if (!p->native && !ParseMz(p->file, why)) throw x86::GuestFault(p->path + " is not an MZ image: " + why);

    ExecBlock block;
    const std::size_t len = std::min(tail.size(), kLongestTail);
    block.tail[0] = static_cast<uint8_t>(len);
    std::copy_n(tail.begin(), len, block.tail.begin() + 1);
    block.tail[len + 1] = kCr;
    const ShellFcbs fcbs =
        ParseShellFcbs(std::span(block.tail).subspan(1, len + 1), [&](int drive) { return dos_.DriveExists(drive); });
    block.fcb1 = fcbs.first;
    block.fcb2 = fcbs.second;
    RunResult result = Run(*p, block);
    // COMMAND1.ASM's EXEC_ERR: its message for error 8, else the default.
    if (result.error == kDosNotEnoughMemory) {
        dos_.Print("Program too big to fit in memory\r\n");
    } else if (result.error) {
        dos_.Print("EXEC failure\r\n");
    }
    return result;
}

RunResult ProgramLoader::Execute(std::string_view path, const ExecBlock& block) {
    std::optional<Program> on_drive = ProgramOnDrive(path, false);
    const Program* p = on_drive ? &*on_drive : FindProgram(path);
    if (!p) {
        RunResult none;
        none.error = platform::kDosFileNotFound;
        return none;
    }
    return Run(*p, block);
}

RunResult ProgramLoader::Run(const Program& program, const ExecBlock& block) {
    RunResult result = program.native ? ExecNative(*program.native, program.path, block) : ExecImage(program, block);
    result.found = true;
    return result;
}

uint16_t ProgramLoader::TakeReturnCode() {
    const uint16_t code = return_code_;
    return_code_ = 0;
    return code;
}

// EXEC.ASM: the environment first, then the program's block, both for the
// new process; its PSP as $Dup_PDB and SETMEM make it.
std::optional<ProgramLoader::Process> ProgramLoader::CreateProcess(const ExecBlock& block, const std::string& path,
                                                                   uint16_t needed, uint16_t wanted,
                                                                   uint16_t& error) {
    Memory& mem = machine_.memory();
    MemoryArena& arena = dos_.arena();
    const uint16_t parent = dos_.current_psp();
    const uint16_t source = block.environment ? block.environment : mem.Word(Memory::Linear(parent, kPspEnvironment));
    uint16_t env = 0;
    if (source) {
        const auto bytes = EnvironmentFor(mem, source, path);
        if (!bytes) {
            error = kDosBadEnvironment;
            return std::nullopt;
        }
        const ArenaResult got = arena.Allocate(static_cast<uint16_t>((bytes->size() + 15) / 16), parent);
        if (!got.ok()) {
            error = got.error;
            return std::nullopt;
        }
        env = got.segment;
        mem.Write(Memory::Linear(env, 0), bytes->data(), bytes->size());
    }
    // The largest block, from a call for all memory that fails, then what
    // the program wants of it, if it holds what the program needs.
    ArenaResult probe = arena.Allocate(0xFFFF, parent);
    if (probe.ok()) {  // no block is that large below 640 KB
        arena.Free(probe.segment);
        probe = {kDosNotEnoughMemory, 0, 0xFFFF};
    }
    const uint16_t size = std::min(wanted, probe.largest);
    ArenaResult got = probe;
    if (probe.error == kDosNotEnoughMemory && needed <= probe.largest) got = arena.Allocate(size, parent);
    if (!got.ok()) {
        if (env) arena.Free(env);
        error = got.error;
        return std::nullopt;
    }
    const Process process{got.segment, size};
    const uint16_t psp = process.psp;
    arena.SetOwner(psp, psp);
    if (env) arena.SetOwner(env, psp);

    BuildPsp(mem, psp, parent, static_cast<uint16_t>(psp + process.paragraphs), env);
    dos_.files().Inherit(parent, psp);
    PutArguments(mem, psp, block);
    if (block.terminate) {
        mem.SetWord(Memory::Linear(psp, kPspInt22), block.terminate->offset);
        mem.SetWord(Memory::Linear(psp, kPspInt22 + 2), block.terminate->segment);
        mem.SetVector(0x22, *block.terminate);
    }
    return process;
}

void ProgramLoader::BeginRun(uint16_t psp, bool x86) {
    running_.push_back({psp, x86, false, false, 0});
    dos_.SetCurrentPsp(psp);
    dos_.SetTransferAddress({kPspCommandTail, psp});
}

ProgramLoader::Running ProgramLoader::EndRun(RunResult& result) {
    if (!running_.back().terminated) Terminate(0, false, 0);  // fell off the end: as 4Ch
    const Running ended = running_.back();
    running_.pop_back();
    dos_.SetCurrentPsp(machine_.memory().Word(Memory::Linear(ended.psp, kPspParent)));
    result.resident = ended.resident;
    result.exit_code = ended.exit_code;
    result.psp = ended.psp;
    return ended;
}

RunResult ProgramLoader::ExecNative(const platform::ProgramDescriptor& desc, const std::string& path,
                                     const ExecBlock& block) {
    RunResult result;
    const uint16_t needed = static_cast<uint16_t>(kPspParagraphs + desc.code_paragraphs + desc.data_paragraphs +
                                                  desc.stack_paragraphs + kMinimumHeap);
    auto process = CreateProcess(block, path, needed, 0xFFFF, result.error);
    if (!process) return result;
    // The stack, then the heap that holds what a resident program keeps
    // beyond its image.
    const platform::ProgramStart start = platform::LayOut(desc, process->psp, kResidentHeap);

    BeginRun(start.psp, false);
    // The image goes with the run unless the program stays resident, also
    // when the run ends in a guest fault.
    struct Run {
        const platform::ProgramDescriptor& desc;
        Machine& machine;
        void* image;
        ~Run() {
            if (!image) return;
            machine.entries().Remove(image);
            desc.destroy_image(image);
        }
    } run{desc, machine_, desc.create_image()};
    desc.main(run.image, start);
    if (EndRun(result).resident) {
        residents_.push_back({&desc, run.image, start, false});
        run.image = nullptr;
    }
    return result;
}

RunResult ProgramLoader::ExecImage(const Program& program, const ExecBlock& block) {
    RunResult result;
    std::string why;
    const auto mz = ParseMz(program.file, why);
    if (!mz) {
        result.error = kDosBadFormat;
        return result;
    }
    auto paragraphs = [](uint32_t n) { return static_cast<uint16_t>(std::min<uint32_t>(n, 0xFFFF)); };
    const uint32_t module = kPspParagraphs + mz->module_paragraphs;
    // No maximum asks for the program at the top of the largest block.
    const bool high = mz->max_alloc == 0;
    auto process = CreateProcess(block, program.path, paragraphs(module + (high ? 0 : mz->min_alloc)),
                                 high ? 0xFFFF : paragraphs(module + std::max(mz->min_alloc, mz->max_alloc)),
                                 result.error);
    if (!process) return result;
    const uint16_t psp = process->psp;
    const auto load = static_cast<uint16_t>(high ? psp + process->paragraphs - mz->module_paragraphs
                                                 : psp + kPspParagraphs);
    Memory& mem = machine_.memory();
    LoadMz(*mz, program.file, mem, load);
    x86::Core& core = machine_.x86();
    const uint32_t begin = Memory::Linear(psp, 0);
    const uint32_t end = begin + process->paragraphs * 16u;
    core.AddCode(begin, end);

    platform::ProgramStart start;
    start.psp = psp;
    start.code_segment = static_cast<uint16_t>(load + mz->cs);
    start.stack_segment = static_cast<uint16_t>(load + mz->ss);
    // AL and AH: FFh where the first or the second FCB names no drive.
    const auto ax = static_cast<uint16_t>((DriveValid(block.fcb1[0]) ? 0 : 0x00FF) |
                                          (DriveValid(block.fcb2[0]) ? 0 : 0xFF00));
    BeginRun(psp, true);
    core.RunProgram({start.code_segment, mz->ip, start.stack_segment, mz->sp, psp, ax});
    core.RemoveCode(begin, end);
    if (EndRun(result).resident) {
        // Its code stays as far as the memory it kept.
        const std::optional<MemoryBlock> kept = dos_.arena().Find(psp);
        const uint32_t kept_end = begin + (kept ? kept->paragraphs * 16u : 0);
        core.AddCode(begin, kept_end);
        residents_.push_back({nullptr, nullptr, start, false, begin, kept_end});
    }
    return result;
}

void ProgramLoader::Terminate(uint8_t exit_code, bool resident, uint16_t paragraphs) {
    if (running_.empty() || running_.back().terminated) return;
    Running& run = running_.back();
    // DOS ends the current process (CTRLC.ASM, reset_environment): a
    // program that made another PSP current and did not set its own back
    // would take that one down with it.
    if (dos_.current_psp() != run.psp) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "the program at PSP %04X ends while PSP %04X is current: DOS would end that one instead",
                      run.psp, dos_.current_psp());
        throw x86::GuestFault(text);
    }
    Memory& mem = machine_.memory();
    const uint32_t p = Memory::Linear(run.psp, 0);
    // DOS puts back the terminate, Ctrl-C and critical-error vectors the
    // PSP saved when the program started.
    for (int v = 0; v < 3; ++v) {
        mem.SetVector(static_cast<uint8_t>(0x22 + v),
                      {mem.Word(p + kPspInt22 + v * 4u), mem.Word(p + kPspInt22 + v * 4u + 2)});
    }
    if (resident) {
        // $Keep_process: a block that cannot be made that size stays as
        // it is.
        const uint16_t keep = std::max(paragraphs, kMinimumResident);
        if (dos_.arena().Resize(run.psp, keep, run.psp).ok())
            mem.SetWord(p + kPspMemoryTop, static_cast<uint16_t>(run.psp + keep));
    } else {
        for (int h = 0; h < kHandlesPerProcess; ++h) dos_.files().Release(run.psp, h);
        dos_.arena().FreeOwnedBy(run.psp);
    }
    run.terminated = true;
    run.resident = resident;
    run.exit_code = exit_code;
    return_code_ = static_cast<uint16_t>(((resident ? kExitKeepProcess : 0) << 8) | exit_code);
    if (run.x86) machine_.x86().EndProgram();
}

bool ProgramLoader::FreeMemory(uint16_t segment) {
    if (dos_.arena().Free(segment) != 0) return false;
    for (ResidentProgram& r : residents_) {
        if (r.start.psp == segment) r.freed = true;
    }
    return true;
}

void ProgramLoader::CollectFreedImages() {
    for (auto it = residents_.begin(); it != residents_.end();) {
        if (it->freed) {
            if (it->descriptor) {
                machine_.entries().Remove(it->image);
                it->descriptor->destroy_image(it->image);
            } else {
                machine_.x86().RemoveCode(it->code_begin, it->code_end);
            }
            it = residents_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace pc98::dos
