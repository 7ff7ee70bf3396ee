// Basic real-mode types shared by the resident program and the machine it
// runs on: far addresses, the register frame an interrupt handler sees, and
// the handler signature that a far address resolves to.
#pragma once

#include <cstdint>

namespace platform {

// A real-mode segment:offset address. Vectors store the offset first.
struct FarPtr {
    uint16_t offset = 0;
    uint16_t segment = 0;

    friend bool operator==(const FarPtr&, const FarPtr&) = default;
};

// 8086 flag bits used by the system.
inline constexpr uint16_t kCarryFlag = 0x0001;
inline constexpr uint16_t kParityFlag = 0x0004;
inline constexpr uint16_t kAuxCarryFlag = 0x0010;
inline constexpr uint16_t kZeroFlag = 0x0040;
inline constexpr uint16_t kSignFlag = 0x0080;
inline constexpr uint16_t kTrapFlag = 0x0100;
inline constexpr uint16_t kInterruptFlag = 0x0200;
inline constexpr uint16_t kDirectionFlag = 0x0400;
inline constexpr uint16_t kOverflowFlag = 0x0800;

// The registers of an interrupt frame. `flags` holds the flags the handler
// will return with (the pushed copy that IRET pops).
struct Regs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    uint16_t si = 0, di = 0, bp = 0;
    uint16_t ds = 0, es = 0;
    uint16_t flags = 0;

    uint8_t al() const { return static_cast<uint8_t>(ax); }
    uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
    uint8_t bl() const { return static_cast<uint8_t>(bx); }
    uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
    uint8_t cl() const { return static_cast<uint8_t>(cx); }
    uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
    uint8_t dl() const { return static_cast<uint8_t>(dx); }
    uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
    void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
    void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
    void set_dl(uint8_t v) { dx = static_cast<uint16_t>((dx & 0xFF00) | v); }
    void set_dh(uint8_t v) { dx = static_cast<uint16_t>((dx & 0x00FF) | (v << 8)); }
    bool carry() const { return (flags & kCarryFlag) != 0; }
    void set_carry(bool on) {
        flags = static_cast<uint16_t>(on ? (flags | kCarryFlag) : (flags & ~kCarryFlag));
    }
};

// What a far address resolves to: a handler of one program image. `image`
// is that program's own data (its data segment, so to speak).
using Handler = void (*)(void* image, Regs& regs);

// A handler that calls the one it replaced first and most of the time has
// nothing more to do, or an interrupt handler that needs no registers. The
// entry makes the call itself and asks `work` without handing over the
// registers, so that a call with nothing to do stays short.
//
// 1. With `wake[0]`: whether a byte that `wake` points to is set, taken
//    before anything else.
// 2. With `previous`: PUSHF; CALL FAR *previous, with the caller's
//    registers. Then, with `out_port` not negative, OUT out_port, 0. With
//    `keep_results` the interrupt returns here: the caller gets the
//    registers the previous handler left, with the caller's own flags.
//    Otherwise the caller gets its own registers back.
// 3. With `wake[0]` and no wake byte set in step 1, the interrupt returns.
// 4. `work(image)`, if there is one; then the interrupt returns.
//
// Wake bytes are set by interrupts and by requests of the foreground, at
// moments of their own, and cleared only by the work: one set while the
// previous handler runs is as if set just after the hook returned, seen by
// the next call (an idle loop calls again at once). Taking them before the
// call lets an asleep hook return straight from it.
struct Hook {
    const FarPtr* previous = nullptr;
    uint16_t keep_results = 0;
    int16_t out_port = -1;
    const uint8_t* wake[2] = {nullptr, nullptr};
    void (*work)(void* image) = nullptr;
    void* image = nullptr;
};

}  // namespace platform
