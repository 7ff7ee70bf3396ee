// The I/O port bus: each 8-bit port number is decoded to one device.
#pragma once

#include <array>
#include <cstdint>

namespace pc98 {

class IoDevice {
public:
    virtual ~IoDevice() = default;
    virtual uint8_t In(uint16_t port) = 0;
    virtual void Out(uint16_t port, uint8_t value) = 0;
};

class IoBus {
public:
    IoBus() { devices_.fill(nullptr); }

    void Map(uint16_t port, IoDevice* device) { devices_[port & 0xFF] = device; }

    // An unmapped port floats high; writes to it go nowhere.
    uint8_t In(uint16_t port) {
        IoDevice* d = port <= 0xFF ? devices_[port] : nullptr;
        return d ? d->In(port) : 0xFF;
    }
    void Out(uint16_t port, uint8_t value) {
        IoDevice* d = port <= 0xFF ? devices_[port] : nullptr;
        if (d) d->Out(port, value);
    }

private:
    std::array<IoDevice*, 256> devices_;
};

}  // namespace pc98
