// What the processor's native side asks of its x86 core: whether a far
// address holds x86 code, a call into it, and word of code the host wrote.
// The core implements it; the processor needs nothing else of it.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace pc98::x86 {

class X86Code {
public:
    virtual bool IsCode(platform::FarPtr p) const = 0;
    // Native code calls x86 code at `target` (see Core::Call).
    virtual void Call(platform::FarPtr target, platform::Regs& regs, uint16_t flags) = 0;
    // The host wrote bytes that may have been executed before.
    virtual void CodeWritten(uint32_t begin, uint32_t end) = 0;

protected:
    ~X86Code() = default;
};

}  // namespace pc98::x86
