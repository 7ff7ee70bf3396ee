// The processor as the system sees it: the flags register (above all IF),
// and far control transfers through the vector table to the C++ handlers
// registered at far addresses.
#pragma once

#include <cstdint>
#include <vector>

#include "pc98/memory.h"
#include "platform/types.h"

namespace pc98 {

class Cpu {
public:
    explicit Cpu(Memory& memory);

    uint16_t flags() const { return flags_; }
    void set_flags(uint16_t f) { flags_ = f; }
    bool interrupts_enabled() const { return (flags_ & platform::kInterruptFlag) != 0; }
    void Cli() { flags_ &= static_cast<uint16_t>(~platform::kInterruptFlag); }
    void Sti() { flags_ |= platform::kInterruptFlag; }

    platform::FarPtr DefineEntry(uint16_t segment, uint16_t offset, platform::Handler handler,
                                 void* image);
    void RemoveEntries(void* image);
    bool HasEntry(platform::FarPtr p) const { return Find(Key(p)) != nullptr; }

    // INT n: pushes the flags and clears IF and TF before entering.
    void Interrupt(uint8_t vector, platform::Regs& regs);
    // PUSHF; CALL FAR: the flags are pushed, IF stays as it is.
    void CallFar(platform::FarPtr target, platform::Regs& regs);
    // JMP FAR: the frame passes on unchanged.
    void JumpFar(platform::FarPtr target, platform::Regs& regs);

private:
    struct Entry {
        uint32_t key = 0;
        platform::Handler handler = nullptr;
        void* image = nullptr;
    };
    static uint32_t Key(platform::FarPtr p) {
        return (static_cast<uint32_t>(p.segment) << 16) | p.offset;
    }
    static uint32_t Hash(uint32_t key) { return (key * 2654435761u) >> 20; }  // 12 bits
    const Entry* Find(uint32_t key) const;
    void Insert(const Entry& e);
    [[noreturn]] void NoCode(platform::FarPtr target) const;

    Memory& memory_;
    uint16_t flags_ = 0x0002;
    std::vector<Entry> table_;  // open addressing, 4096 slots
    int used_ = 0;
};

}  // namespace pc98
