// Access to the real-mode address space: the vector table, BIOS data, the
// PSP and environment, text VRAM.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace platform {

uint8_t PeekByte(uint16_t segment, uint16_t offset);
void PokeByte(uint16_t segment, uint16_t offset, uint8_t value);
uint16_t PeekWord(uint16_t segment, uint16_t offset);
void PokeWord(uint16_t segment, uint16_t offset, uint16_t value);

// A pointer the program can hold to `offset` in its own data segment
// `data_segment`: in real mode the near address itself; on the simulated
// machine, a view of the machine's memory there.
void* ProgramData(uint16_t data_segment, uint16_t offset);

}  // namespace platform
