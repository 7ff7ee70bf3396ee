#include "app/status_reader.h"

#include <bit>
#include <cstring>

#include "pc98/machine.h"

namespace app {

// The block is little-endian, as the host is: it is read as it lies.
static_assert(std::endian::native == std::endian::little);

std::optional<uint32_t> StatusBlockAddress(pc98::Machine& machine) {
    const pc98::Memory& mem = machine.memory();
    for (const pc98::dos::ResidentProgram& r : machine.dos().residents()) {
        if (r.freed || std::strcmp(r.descriptor->name, "BKR") != 0) continue;
        const uint16_t data = mem.Word(pc98::Memory::Linear(r.start.psp, bkr::kPspDataSegmentWord));
        return pc98::Memory::Linear(data, bkr::kStatusBlockOffset);
    }
    return std::nullopt;
}

std::optional<bkr::StatusBlock> ReadStatusBlock(pc98::Machine& machine) {
    const std::optional<uint32_t> at = StatusBlockAddress(machine);
    if (!at) return std::nullopt;
    bkr::StatusBlock block;
    machine.memory().Read(*at, &block, sizeof block);
    if (std::memcmp(block.Magic, bkr::kStatusMagic, sizeof block.Magic) != 0) return std::nullopt;
    return block;
}

std::string BlockText(const uint8_t* field, std::size_t size) {
    std::size_t n = 0;
    while (n < size && field[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(field), n);
}

}  // namespace app
