// Memory through a segment register.
#include <cstdint>

#include "platform/memory.h"

namespace platform {

// FS reaches the other segment; the C++ code itself never uses it.
uint8_t PeekByte(uint16_t segment, uint16_t offset) {
    uint8_t v;
    const uint32_t at = offset;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(v) : "r"(segment), "r"(at) : "memory");
    return v;
}

void PokeByte(uint16_t segment, uint16_t offset, uint8_t value) {
    const uint32_t at = offset;
    asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%1)" : : "r"(segment), "r"(at), "q"(value) : "memory");
}

uint16_t PeekWord(uint16_t segment, uint16_t offset) {
    uint16_t v;
    const uint32_t at = offset;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0" : "=r"(v) : "r"(segment), "r"(at) : "memory");
    return v;
}

void PokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
    const uint32_t at = offset;
    asm volatile("movw %w0, %%fs\n\tmovw %2, %%fs:(%1)" : : "r"(segment), "r"(at), "r"(value) : "memory");
}

// The program's data segment is DS: an offset in it is its near address.
void* ProgramData(uint16_t, uint16_t offset) { return reinterpret_cast<void*>(static_cast<uintptr_t>(offset)); }

}  // namespace platform
