// Loading and ending programs: the PSP and environment, the program's own
// image (module-level data) for each run, termination and residency.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "pc98/dos/dos.h"
#include "pc98/machine.h"

namespace pc98::dos {

namespace {

constexpr uint16_t kPspParagraphs = 0x10;
constexpr uint16_t kEnvironmentParagraphs = 0x10;
constexpr uint16_t kMinimumHeap = 0x0401;  // what the run time asks for beyond the stack
// One paragraph less than kMinimumHeap, so resident_end always falls inside the block a program
// needs at least.
constexpr uint16_t kResidentHeap = 0x0400;  // the 16 KB heap a native program keeps resident
constexpr uint16_t kMinimumResident = 6;   // 31h keeps at least the PSP's first 96 bytes

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// Keeps the pointer, not a copy, so the descriptor must stay alive as long as it can be run.
void Dos::Register(const platform::ProgramDescriptor& program) {
    programs_.push_back(&program);
}

const platform::ProgramDescriptor* Dos::FindProgram(std::string_view name) const {
    std::string n = Upper(name);
    const std::size_t slash = n.find_last_of("\\:");
    if (slash != std::string::npos) n = n.substr(slash + 1);
    for (const char* ext : {".EXE", ".COM"}) {
        // Both endings are tried in turn, so A.COM.EXE is cut down to A. The length test keeps a
        // name that is nothing but an extension.
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ext) == 0) n.resize(n.size() - 4);
    }
    // Searched in order of registration, so the first of two equal names wins.
    for (const platform::ProgramDescriptor* p : programs_) {
        if (n == p->name) return p;
    }
    return nullptr;
}

// Runs a program to its end before returning, so a program that calls Exec nests inside its
// parent. The result has found set but psp 0 when memory was too short.
RunResult Dos::Exec(std::string_view program, std::string_view tail) {
    RunResult result;
    const platform::ProgramDescriptor* desc = FindProgram(program);
    if (!desc) {
        console_ += "Bad command or file name\r\n";
        return result;
    }
    result.found = true;
    Memory& mem = machine_.memory();
    const uint16_t parent = current_psp();

    auto env = arena_.Allocate(kEnvironmentParagraphs, parent);
    // Owner 0 means the block is only looked up, and SetOwner claims it once the size is known to
    // be enough. No other allocation may come in between.
    auto block = arena_.AllocateLargest(0);
    const uint16_t needed = static_cast<uint16_t>(kPspParagraphs + desc->code_paragraphs +
                                                  desc->data_paragraphs + desc->stack_paragraphs +
                                                  kMinimumHeap);
    if (!env || !block || block->paragraphs < needed) {
        if (block) arena_.Free(block->segment);
        if (env) arena_.Free(env->segment);
        console_ += "Program too big to fit in memory\r\n";
        return result;
    }
    const uint16_t psp = block->segment;
    arena_.SetOwner(psp, psp);
    // The environment was allocated to the parent because the child's PSP segment was not known
    // yet. It moves to the child so that it is freed along with it.
    arena_.SetOwner(env->segment, psp);

    // The environment: the variables, then the program's own path.
    const char env_text[] = "COMSPEC=A:\\COMMAND.COM\0PATH=A:\\\0\0\x01\0";
    uint32_t at = Memory::Linear(env->segment, 0);
    // Written without the terminator the compiler adds, so the path follows directly after the
    // count word 1.
    mem.Write(at, env_text, sizeof env_text - 1);
    const std::string path = "C:\\" + std::string(desc->name) + ".EXE";
    mem.Write(at + sizeof env_text - 1, path.c_str(), path.size() + 1);

    // The PSP.
    const uint32_t p = Memory::Linear(psp, 0);
    for (uint32_t i = 0; i < 0x100; ++i) mem.SetByte(p + i, 0);
    mem.SetByte(p + 0, 0xCD);  // INT 20h
    mem.SetByte(p + 1, 0x20);
    // The block is not trimmed, so the top of memory is the end of the largest free block.
    mem.SetWord(p + kPspMemoryTop, static_cast<uint16_t>(psp + block->paragraphs));
    for (int v = 0; v < 3; ++v) {
        // Read from the live vector table, so the values saved are those in force for the parent.
        const platform::FarPtr vec = mem.Vector(static_cast<uint8_t>(0x22 + v));
        mem.SetWord(p + kPspInt22 + v * 4u, vec.offset);
        mem.SetWord(p + kPspInt22 + v * 4u + 2, vec.segment);
    }
    mem.SetWord(p + kPspParent, parent);
    for (int h = 0; h < kHandlesPerProcess; ++h) {
        // The child inherits the parent's first five handles, and the rest start as 0xFF, which
        // means closed. They must be written after the PSP is cleared, as a 0 would name the first
        // entry of files_.
        const uint8_t index = h < 5 ? mem.Byte(Memory::Linear(parent, static_cast<uint16_t>(kPspHandles + h))) : 0xFF;
        mem.SetByte(p + kPspHandles + static_cast<uint32_t>(h), index);
        // Each inherited handle counts as one more user of the open file, to be balanced by
        // ReleaseHandle when the child ends.
        if (index != 0xFF && index < files_.size() && files_[index].used) ++files_[index].references;
    }
    mem.SetWord(p + kPspEnvironment, env->segment);
    mem.SetByte(p + kPspHandleCount, kHandlesPerProcess);
    mem.SetByte(p + 0x50, 0xCD);  // INT 21h; RETF
    mem.SetByte(p + 0x51, 0x21);
    mem.SetByte(p + 0x52, 0xCB);
    for (uint32_t i = 0; i < 11; ++i) {
        mem.SetByte(p + 0x5D + i, ' ');
        mem.SetByte(p + 0x6D + i, ' ');
    }
    // A longer tail is cut to 126 characters, leaving room for the length byte and the carriage
    // return in the PSP's last 128 bytes.
    const std::size_t len = std::min<std::size_t>(tail.size(), 126);
    mem.SetByte(p + kPspCommandTail, static_cast<uint8_t>(len));
    mem.Write(p + kPspCommandTail + 1, tail.data(), len);
    mem.SetByte(p + kPspCommandTail + 1 + static_cast<uint32_t>(len), 0x0D);

    platform::ProgramStart start;
    start.psp = psp;
    // The segments follow each other without gaps: with a PSP at 0x1100, 0x200 code and 0x100 data
    // paragraphs, code starts at 0x1110, data at 0x1310 and the stack at 0x1410.
    start.code_segment = static_cast<uint16_t>(psp + kPspParagraphs);
    start.data_segment = static_cast<uint16_t>(start.code_segment + desc->code_paragraphs);
    start.stack_segment = static_cast<uint16_t>(start.data_segment + desc->data_paragraphs);
    // The stack, then the heap that holds what a resident program keeps
    // beyond its image.
    start.resident_end = static_cast<uint16_t>(start.stack_segment + desc->stack_paragraphs + kResidentHeap);

    psp_stack_.push_back(psp);
    // Pushed before main runs, because Terminate works on the top entry and does nothing when
    // there is none.
    running_.push_back({psp, false, false, 0});
    void* image = desc->create_image();
    desc->main(image, start);
    if (!running_.back().terminated) Terminate(0, false, 0);  // fell off the end: as 4Ch
    // Copied, since the pop destroys the entry. Both stacks shrink together, making the parent
    // current again.
    const Running ended = running_.back();
    running_.pop_back();
    psp_stack_.pop_back();

    result.resident = ended.resident;
    result.exit_code = ended.exit_code;
    result.psp = psp;
    if (ended.resident) {
        // The image outlives the run, because the resident program's data is still in use.
        residents_.push_back({desc, image, start, false});
    } else {
        machine_.cpu().RemoveEntries(image);
        desc->destroy_image(image);
    }
    return result;
}

void Dos::Terminate(uint8_t exit_code, bool resident, uint16_t paragraphs) {
    // Later calls for the same run are ignored, so the first exit code and residency stand.
    if (running_.empty() || running_.back().terminated) return;
    Running& run = running_.back();
    Memory& mem = machine_.memory();
    const uint32_t p = Memory::Linear(run.psp, 0);
    // DOS puts back the terminate, Ctrl-C and critical-error vectors the
    // PSP saved when the program started.
    for (int v = 0; v < 3; ++v) {
        // Read back from the PSP before its memory is released below.
        mem.SetVector(static_cast<uint8_t>(0x22 + v),
                      {mem.Word(p + kPspInt22 + v * 4u), mem.Word(p + kPspInt22 + v * 4u + 2)});
    }
    if (resident) {
        // At least 6 paragraphs stay, however few are asked for: a request for 2 keeps 6.
        arena_.Resize(run.psp, std::max(paragraphs, kMinimumResident));
    } else {
        // Handles go first, while the PSP that lists them is still allocated. FreeOwnedBy then
        // frees every block owned by the program, its environment included.
        for (int h = 0; h < kHandlesPerProcess; ++h) ReleaseHandle(run.psp, h);
        arena_.FreeOwnedBy(run.psp);
    }
    run.terminated = true;
    run.resident = resident;
    run.exit_code = exit_code;
}

void Dos::Exit(uint8_t exit_code) { Terminate(exit_code, false, 0); }

void Dos::KeepResident(uint8_t exit_code, uint16_t paragraphs) {
    Terminate(exit_code, true, paragraphs);
}

platform::DosResult Dos::FreeMemory(uint16_t segment) {
    if (!arena_.Free(segment)) return {false, platform::kDosBadMemoryBlock, 0};
    for (ResidentProgram& r : residents_) {
        // Matches only when the PSP's own block is freed; freeing a resident's environment leaves
        // its image in place.
        if (r.start.psp == segment) r.freed = true;
    }
    return {true, 0, 0};
}

void Dos::CollectFreedImages() {
    for (auto it = residents_.begin(); it != residents_.end();) {
        if (it->freed) {
            // The processor's entries for the image are removed before the image is destroyed, so
            // none is left pointing to it.
            machine_.cpu().RemoveEntries(it->image);
            it->descriptor->destroy_image(it->image);
            // erase returns the next element, so the iterator advances only in the other branch.
            it = residents_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace pc98::dos
