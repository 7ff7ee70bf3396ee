// The I/O port bus: the board's address decoder. Each 8-bit port number
// selects one register of one device, decided once when the device is
// mapped, so that an access goes straight to that register's handler and
// no device decodes the port again (NP2kai attaches a function to each
// port in the same way: io/iocore.c, iocore_attachout, iocore_attachinp).
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

namespace pc98 {

class IoBus {
public:
    IoBus() { ports_.fill(Port{}); }

    // `port` reads through `Read` and writes through `Write`, members of
    // Device taking no port (uint8_t () and void (uint8_t)); nullptr for a
    // side the register does not have, which floats high or takes nothing.
    template <auto Read, auto Write, class Device>
    void Map(uint16_t port, Device& device) {
        ports_[port & 0xFF] = Port{&ReadThunk<Device, Read>, &WriteThunk<Device, Write>, &device};
    }

    // An unmapped port floats high; writes to it go nowhere.
    uint8_t In(uint16_t port) const {
        if (port > 0xFF) return 0xFF;
        const Port& p = ports_[port];
        return p.read(p.device);
    }
    void Out(uint16_t port, uint8_t value) const {
        if (port > 0xFF) return;
        const Port& p = ports_[port];
        p.write(p.device, value);
    }

private:
    struct Port {
        uint8_t (*read)(void*) = &Floating;
        void (*write)(void*, uint8_t) = &Nowhere;
        void* device = nullptr;
    };
    static uint8_t Floating(void*) { return 0xFF; }
    static void Nowhere(void*, uint8_t) {}

    template <class Device, auto Read>
    static uint8_t ReadThunk(void* device) {
        if constexpr (std::is_null_pointer_v<decltype(Read)>) {
            return Floating(device);
        } else {
            return (static_cast<Device*>(device)->*Read)();
        }
    }
    template <class Device, auto Write>
    static void WriteThunk(void* device, uint8_t value) {
        if constexpr (std::is_null_pointer_v<decltype(Write)>) {
            Nowhere(device, value);
        } else {
            (static_cast<Device*>(device)->*Write)(value);
        }
    }

    std::array<Port, 256> ports_;
};

}  // namespace pc98
