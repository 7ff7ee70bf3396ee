#include "pc98/ppi8255.h"

namespace pc98 {

void Ppi8255::MapPorts(IoBus& bus, uint16_t first, int stride_bits) {
    auto at = [&](int reg) { return static_cast<uint16_t>(first + (reg << stride_bits)); };
    bus.Map<&Ppi8255::Read<kPortA>, &Ppi8255::Write<kPortA>>(at(kPortA), *this);
    bus.Map<&Ppi8255::Read<kPortB>, &Ppi8255::Write<kPortB>>(at(kPortB), *this);
    bus.Map<&Ppi8255::Read<kPortC>, &Ppi8255::Write<kPortC>>(at(kPortC), *this);
    // The control word cannot be read back.
    bus.Map<nullptr, &Ppi8255::WriteControl>(at(kControl), *this);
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

uint8_t Ppi8255::In(Port port) {
    if (port == kControl) return 0xFF;  // the control word cannot be read back
    const uint8_t outputs = outputs_[port];
    if (outputs == 0xFF) return latch_[port];
    return static_cast<uint8_t>((latch_[port] & outputs) | (wiring_.Input(port) & ~outputs));
}

}  // namespace pc98
