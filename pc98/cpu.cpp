#include "pc98/cpu.h"

#include <cstdio>
#include <cstdlib>

namespace pc98 {

namespace {
constexpr std::size_t kTableSize = 4096;
}

Cpu::Cpu(Memory& memory) : memory_(memory), table_(kTableSize) {}

const Cpu::Entry* Cpu::Find(uint32_t key) const {
    for (uint32_t i = Hash(key);; i = (i + 1) & (kTableSize - 1)) {
        const Entry& e = table_[i];
        if (!e.handler) return nullptr;
        if (e.key == key) return &e;
    }
}

void Cpu::Insert(const Entry& entry) {
    for (uint32_t i = Hash(entry.key);; i = (i + 1) & (kTableSize - 1)) {
        Entry& e = table_[i];
        if (!e.handler || e.key == entry.key) {
            if (!e.handler) ++used_;
            e = entry;
            return;
        }
    }
}

platform::FarPtr Cpu::DefineEntry(uint16_t segment, uint16_t offset, platform::Handler handler,
                                  void* image) {
    if (used_ >= static_cast<int>(kTableSize / 2)) {
        std::fprintf(stderr, "bkr98: too many entry points\n");
        std::abort();
    }
    const platform::FarPtr p{offset, segment};
    Insert(Entry{Key(p), handler, image});
    return p;
}

void Cpu::RemoveEntries(void* image) {
    std::vector<Entry> keep;
    for (const Entry& e : table_) {
        if (e.handler && e.image != image) keep.push_back(e);
    }
    table_.assign(kTableSize, Entry{});
    used_ = 0;
    for (const Entry& e : keep) Insert(e);
}

void Cpu::NoCode(platform::FarPtr target) const {
    std::fprintf(stderr, "bkr98: the CPU jumped to %04X:%04X, where no code is\n", target.segment,
                 target.offset);
    std::abort();
}

void Cpu::Interrupt(uint8_t vector, platform::Regs& regs) {
    const platform::FarPtr target = memory_.Vector(vector);
    const Entry* e = Find(Key(target));
    if (!e) NoCode(target);
    const Entry entry = *e;
    regs.flags = flags_;  // the pushed copy
    flags_ &= static_cast<uint16_t>(~(platform::kInterruptFlag | platform::kTrapFlag));
    entry.handler(entry.image, regs);
    flags_ = regs.flags;  // IRET
}

void Cpu::CallFar(platform::FarPtr target, platform::Regs& regs) {
    const Entry* e = Find(Key(target));
    if (!e) NoCode(target);
    const Entry entry = *e;
    regs.flags = flags_;
    entry.handler(entry.image, regs);
    flags_ = regs.flags;
}

void Cpu::JumpFar(platform::FarPtr target, platform::Regs& regs) {
    const Entry* e = Find(Key(target));
    if (!e) NoCode(target);
    const Entry entry = *e;
    entry.handler(entry.image, regs);
}

}  // namespace pc98
