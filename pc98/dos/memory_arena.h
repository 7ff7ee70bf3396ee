// DOS memory blocks: the conventional memory between the system's own
// areas and the top of 640 KB, handed out in paragraphs to an owner PSP.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace pc98::dos {

struct MemoryBlock {
    uint16_t segment;    // first paragraph of the block (after its arena header)
    uint16_t paragraphs;
    uint16_t owner;      // PSP segment, 0 when free
};

class MemoryArena {
public:
    MemoryArena(uint16_t first, uint16_t end);  // [first, end) paragraphs

    // The largest free block, taken whole.
    std::optional<MemoryBlock> AllocateLargest(uint16_t owner);
    std::optional<MemoryBlock> Allocate(uint16_t paragraphs, uint16_t owner);
    // Shrinks a block, or grows it into the free block after it.
    bool Resize(uint16_t segment, uint16_t paragraphs);
    // The size `segment` could grow to; the largest free block.
    uint16_t Available(uint16_t segment) const;
    uint16_t LargestFree() const;
    bool Free(uint16_t segment);
    void SetOwner(uint16_t segment, uint16_t owner);
    void FreeOwnedBy(uint16_t owner);
    const MemoryBlock* Find(uint16_t segment) const;
    const std::vector<MemoryBlock>& blocks() const { return blocks_; }

private:
    void Merge();
    std::vector<MemoryBlock> blocks_;  // in address order, covering the arena
};

}  // namespace pc98::dos
