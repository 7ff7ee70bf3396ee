// The real-mode interrupt vector table: four bytes a vector at 0000:n*4,
// the offset first. Callers disable interrupts around a change.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace bkr {

platform::FarPtr ReadVector(uint8_t vector);
void WriteVector(uint8_t vector, platform::FarPtr address);

// Saves the vector's present address in `saved` and installs `handler`.
void TakeOverVector(uint8_t vector, platform::FarPtr handler, platform::FarPtr& saved);

}  // namespace bkr
