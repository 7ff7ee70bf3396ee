#include "resident/1_image/vectors.h"

#include "platform/memory.h"

namespace bkr {

platform::FarPtr ReadVector(uint8_t vector) {
    const auto at = static_cast<uint16_t>(vector * 4);
    return {platform::PeekWord(0, at), platform::PeekWord(0, static_cast<uint16_t>(at + 2))};
}

void WriteVector(uint8_t vector, platform::FarPtr address) {
    const auto at = static_cast<uint16_t>(vector * 4);
    platform::PokeWord(0, at, address.offset);
    platform::PokeWord(0, static_cast<uint16_t>(at + 2), address.segment);
}

void TakeOverVector(uint8_t vector, platform::FarPtr handler, platform::FarPtr& saved) {
    saved = ReadVector(vector);
    WriteVector(vector, handler);
}

}  // namespace bkr
