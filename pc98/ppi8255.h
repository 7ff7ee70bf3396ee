// The 8255A programmable peripheral interface, mode 0 (basic input and
// output) only: three 8-bit ports, each half of port C on its own, set to
// input or output by the mode word; the bit set/reset word changes one bit
// of port C's latch. What is wired to the ports belongs to the board.
#pragma once

#include <cstdint>

#include "pc98/io_bus.h"

namespace pc98 {

class Ppi8255 {
public:
    enum Port { kPortA = 0, kPortB = 1, kPortC = 2, kControl = 3 };

    // Control word bits.
    static constexpr uint8_t kModeSet = 0x80;      // else: bit set/reset
    static constexpr uint8_t kAInput = 0x10;
    static constexpr uint8_t kCUpperInput = 0x08;
    static constexpr uint8_t kBInput = 0x02;
    static constexpr uint8_t kCLowerInput = 0x01;
    static constexpr uint8_t kResetMode = 0x9B;    // every port an input, as after RESET

    // The board: what the input pins read, and what the output pins drive.
    class Wiring {
    public:
        virtual ~Wiring() = default;
        virtual uint8_t Input(Port port) = 0;
        // An output port's latch has changed; `value` is the whole latch
        // (of port C, both halves, whichever drive pins).
        virtual void Output(Port port, uint8_t value) = 0;
    };

    explicit Ppi8255(Wiring& wiring) : wiring_(wiring) {}
    // The chip's four registers at `first`, then every 2^`stride_bits`
    // ports (the board decodes A0 and A1 from higher address lines).
    void MapPorts(IoBus& bus, uint16_t first, int stride_bits);
    // The chip as a BIOS leaves it: the mode and the latches, each output
    // port told to the board once.
    void Preset(uint8_t mode, uint8_t a, uint8_t b, uint8_t c);

    uint8_t latch(Port port) const { return latch_[port]; }
    uint8_t mode() const { return mode_; }

    // The registers, as A0 and A1 select them.
    uint8_t In(Port port);
    void Out(Port port, uint8_t value) {
        if (port == kControl) {
            WriteControl(value);
        } else {
            SetLatch(port, value);
        }
    }
    // A mode word, or a bit set/reset word for port C.
    void WriteControl(uint8_t value) {
        if (value & kModeSet) {
            // A new mode clears every latch, and the ports it makes outputs
            // drive that.
            Preset(value, 0, 0, 0);
            return;
        }
        const uint8_t bit = static_cast<uint8_t>(1u << ((value >> 1) & 7));
        SetLatch(kPortC, (value & 1) ? (latch_[kPortC] | bit) : (latch_[kPortC] & ~bit));
    }

private:
    template <Port P>
    uint8_t Read() {
        return In(P);
    }
    template <Port P>
    void Write(uint8_t value) {
        SetLatch(P, value);
    }
    void SetLatch(Port port, uint8_t value) {
        // A write that changes nothing drives nothing new: the board is not told.
        if (latch_[port] == value) return;
        latch_[port] = value;
        if (outputs_[port]) wiring_.Output(port, value);
    }

    Wiring& wiring_;
    uint8_t mode_ = kResetMode;
    uint8_t latch_[3] = {};
    uint8_t outputs_[3] = {};  // the bits of each port the mode makes outputs
};

}  // namespace pc98
