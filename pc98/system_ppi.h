// The system 8255 PPI (ports 31h, 33h, 35h, 37h). Port B reads the internal
// RS-232C channel's signal inputs; port C drives that channel's interrupt
// enables (bits 0-2) and the buzzer (bit 3, low = sounding); port 37h is its
// control port, whose bit set/reset bytes change one bit of port C.
#pragma once

#include <cstdint>
#include <vector>

#include "pc98/clock.h"
#include "pc98/io_bus.h"
#include "pc98/serial_channel.h"

namespace pc98 {

class SystemPpi : public IoDevice {
public:
    static constexpr uint16_t kPortA = 0x31;
    static constexpr uint16_t kPortB = 0x33;
    static constexpr uint16_t kPortC = 0x35;
    static constexpr uint16_t kControl = 0x37;
    static constexpr uint8_t kBuzzerOffBit = 0x08;  // port C bit 3

    struct BuzzerEvent {
        Nanos at;
        bool on;
    };

    SystemPpi(EventClock& clock, SerialChannel& internal_channel);
    void MapPorts(IoBus& bus);

    uint8_t port_c() const { return port_c_; }
    bool buzzer_on() const { return (port_c_ & kBuzzerOffBit) == 0; }
    const std::vector<BuzzerEvent>& buzzer_log() const { return buzzer_log_; }

    uint8_t In(uint16_t port) override;
    void Out(uint16_t port, uint8_t value) override;

private:
    void SetPortC(uint8_t value);

    EventClock& clock_;
    SerialChannel& channel_;
    uint8_t port_c_ = 0xF8;  // buzzer off, the channel's interrupts off
    std::vector<BuzzerEvent> buzzer_log_;
};

}  // namespace pc98
