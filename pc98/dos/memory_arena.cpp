#include "pc98/dos/memory_arena.h"

#include <algorithm>

namespace pc98::dos {

// Every block is preceded by a one-paragraph arena header, as in DOS.
MemoryArena::MemoryArena(uint16_t first, uint16_t end) {
    blocks_.push_back({static_cast<uint16_t>(first + 1), static_cast<uint16_t>(end - first - 1), 0});
}

std::optional<MemoryBlock> MemoryArena::AllocateLargest(uint16_t owner) {
    MemoryBlock* best = nullptr;
    for (MemoryBlock& b : blocks_) {
        if (b.owner == 0 && (!best || b.paragraphs > best->paragraphs)) best = &b;
    }
    if (!best) return std::nullopt;
    best->owner = owner;
    return *best;
}

std::optional<MemoryBlock> MemoryArena::Allocate(uint16_t paragraphs, uint16_t owner) {
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        MemoryBlock& b = blocks_[i];
        if (b.owner != 0 || b.paragraphs < paragraphs) continue;
        if (b.paragraphs > paragraphs) {
            const MemoryBlock rest{static_cast<uint16_t>(b.segment + paragraphs + 1),
                                   static_cast<uint16_t>(b.paragraphs - paragraphs - 1), 0};
            b.paragraphs = paragraphs;
            b.owner = owner;
            const MemoryBlock taken = b;
            blocks_.insert(blocks_.begin() + static_cast<long>(i) + 1, rest);
            return taken;
        }
        b.owner = owner;
        return b;
    }
    return std::nullopt;
}

bool MemoryArena::Resize(uint16_t segment, uint16_t paragraphs) {
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        MemoryBlock& b = blocks_[i];
        if (b.segment != segment || b.owner == 0) continue;
        if (paragraphs > b.paragraphs) {
            if (paragraphs > Available(segment)) return false;
            b.paragraphs = static_cast<uint16_t>(b.paragraphs + blocks_[i + 1].paragraphs + 1);
            blocks_.erase(blocks_.begin() + static_cast<long>(i) + 1);
        }
        if (paragraphs + 1u < b.paragraphs) {
            const MemoryBlock rest{static_cast<uint16_t>(b.segment + paragraphs + 1),
                                   static_cast<uint16_t>(b.paragraphs - paragraphs - 1), 0};
            b.paragraphs = paragraphs;
            blocks_.insert(blocks_.begin() + static_cast<long>(i) + 1, rest);
            Merge();
        }
        return true;
    }
    return false;
}

uint16_t MemoryArena::Available(uint16_t segment) const {
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        if (blocks_[i].segment != segment) continue;
        uint32_t n = blocks_[i].paragraphs;
        if (i + 1 < blocks_.size() && blocks_[i + 1].owner == 0) n += blocks_[i + 1].paragraphs + 1u;
        return static_cast<uint16_t>(std::min<uint32_t>(n, 0xFFFF));
    }
    return 0;
}

uint16_t MemoryArena::LargestFree() const {
    uint16_t largest = 0;
    for (const MemoryBlock& b : blocks_) {
        if (b.owner == 0 && b.paragraphs > largest) largest = b.paragraphs;
    }
    return largest;
}

bool MemoryArena::Free(uint16_t segment) {
    for (MemoryBlock& b : blocks_) {
        if (b.segment == segment && b.owner != 0) {
            b.owner = 0;
            Merge();
            return true;
        }
    }
    return false;
}

void MemoryArena::SetOwner(uint16_t segment, uint16_t owner) {
    for (MemoryBlock& b : blocks_) {
        if (b.segment == segment) b.owner = owner;
    }
}

void MemoryArena::FreeOwnedBy(uint16_t owner) {
    for (MemoryBlock& b : blocks_) {
        if (b.owner == owner) b.owner = 0;
    }
    Merge();
}

const MemoryBlock* MemoryArena::Find(uint16_t segment) const {
    for (const MemoryBlock& b : blocks_) {
        if (b.segment == segment) return &b;
    }
    return nullptr;
}

void MemoryArena::Merge() {
    for (std::size_t i = 0; i + 1 < blocks_.size();) {
        if (blocks_[i].owner == 0 && blocks_[i + 1].owner == 0) {
            blocks_[i].paragraphs = static_cast<uint16_t>(blocks_[i].paragraphs +
                                                          blocks_[i + 1].paragraphs + 1);
            blocks_.erase(blocks_.begin() + static_cast<long>(i) + 1);
        } else {
            ++i;
        }
    }
}

}  // namespace pc98::dos
