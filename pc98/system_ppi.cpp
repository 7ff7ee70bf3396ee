/*
 * Answers the system port reads and keeps port C as one byte. Writes to port C, whole or one bit
 * at a time, meet in SetPortC(), which logs buzzer changes with their time and passes the enables
 * to the serial channel. Port B is read live from that channel.
 */
#include "pc98/system_ppi.h"

namespace pc98 {

namespace {
constexpr uint8_t kModeSet = 0x80;       // control byte: mode definition
constexpr uint8_t kDipSwitch2 = 0xFF;    // port A: no switch on
// Port B bits 0-4 (printer, CRT type, ...) read high here.
constexpr uint8_t kPortBFixed = 0x1F;
}  // namespace

SystemPpi::SystemPpi(EventClock& clock, SerialChannel& internal_channel)
    : clock_(clock), channel_(internal_channel) {
    // Brings the channel into line with port C's starting value, whose low three bits are clear.
    channel_.SetInterruptEnables(port_c_);
}

void SystemPpi::MapPorts(IoBus& bus) {
    bus.Map(kPortA, this);
    bus.Map(kPortB, this);
    bus.Map(kPortC, this);
    bus.Map(kControl, this);
}

uint8_t SystemPpi::In(uint16_t port) {
    switch (port) {
        case kPortA:
            return kDipSwitch2;
        case kPortB:
            return static_cast<uint8_t>(kPortBFixed | (channel_.SignalInputs() & 0xE0));
        case kPortC:
            return port_c_;
        default:
            return 0xFF;
    }
}

void SystemPpi::Out(uint16_t port, uint8_t value) {
    if (port == kPortC) {
        SetPortC(value);
    } else if (port == kControl && !(value & kModeSet)) {
        const uint8_t bit = static_cast<uint8_t>(1u << ((value >> 1) & 7));
        SetPortC(value & 1 ? (port_c_ | bit) : (port_c_ & ~bit));
    }
}

void SystemPpi::SetPortC(uint8_t value) {
    // Taken before port_c_ changes, so that only real on/off transitions are logged.
    const bool was_on = buzzer_on();
    port_c_ = value;
    if (buzzer_on() != was_on) buzzer_log_.push_back({clock_.now(), buzzer_on()});
    channel_.SetInterruptEnables(port_c_);
}

}  // namespace pc98
