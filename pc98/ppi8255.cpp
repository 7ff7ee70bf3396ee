#include "pc98/ppi8255.h"

namespace pc98 {

Ppi8255::Ppi8255(Wiring& wiring, uint16_t first, int stride_bits)
    : wiring_(wiring), first_(first), stride_bits_(stride_bits) {}

void Ppi8255::MapPorts(IoBus& bus) {
    for (uint16_t i = 0; i < 4; ++i) bus.Map(static_cast<uint16_t>(first_ + (i << stride_bits_)), this);
}

void Ppi8255::Preset(uint8_t mode, uint8_t a, uint8_t b, uint8_t c) {
    mode_ = mode;
    outputs_[kPortA] = (mode & kAInput) ? 0x00 : 0xFF;
    outputs_[kPortB] = (mode & kBInput) ? 0x00 : 0xFF;
    outputs_[kPortC] = static_cast<uint8_t>(((mode & kCUpperInput) ? 0x00 : 0xF0) | ((mode & kCLowerInput) ? 0x00 : 0x0F));
    latch_[kPortA] = a;
    latch_[kPortB] = b;
    latch_[kPortC] = c;
    for (Port p : {kPortA, kPortB, kPortC}) {
        if (outputs_[p]) wiring_.Output(p, latch_[p]);
    }
}

uint8_t Ppi8255::In(uint16_t at) {
    const Port port = Decode(at);
    if (port == kControl) return 0xFF;  // the control word cannot be read back
    const uint8_t outputs = outputs_[port];
    if (outputs == 0xFF) return latch_[port];
    return static_cast<uint8_t>((latch_[port] & outputs) | (wiring_.Input(port) & ~outputs));
}

void Ppi8255::Out(uint16_t at, uint8_t value) {
    const Port port = Decode(at);
    if (port != kControl) {
        SetLatch(port, value);
    } else if (value & kModeSet) {
        // A new mode clears every latch, and the ports it makes outputs
        // drive that.
        Preset(value, 0, 0, 0);
    } else {
        const uint8_t bit = static_cast<uint8_t>(1u << ((value >> 1) & 7));
        SetLatch(kPortC, (value & 1) ? (latch_[kPortC] | bit) : (latch_[kPortC] & ~bit));
    }
}

}  // namespace pc98
