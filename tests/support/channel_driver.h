// Drives one RS-232C channel of a machine the way a driver without
// interrupts would: polls the 8251's status, idles the machine in between.
#pragma once

#include <cstdint>
#include <string>

#include "pc98/machine.h"

namespace testing_support {

class ChannelDriver {
public:
    // Turns the channel's receive interrupt off: this driver polls.
    ChannelDriver(pc98::Machine& machine, int channel);

    // The next received byte, if one comes before `deadline` (virtual
    // time); `at` is when the 8251 had it.
    bool Read(uint8_t& byte, pc98::Nanos deadline, pc98::Nanos* at = nullptr);
    // Reads until `count` bytes came, or the deadline.
    std::string Read(std::size_t count, pc98::Nanos deadline);
    // Reads until the carrier is off and nothing more arrives, or the deadline.
    std::string ReadUntilCarrierLost(pc98::Nanos deadline);
    // Sends each byte as soon as the transmitter takes it (what arrives
    // meanwhile is overrun: use Exchange() when the peer answers).
    void Write(const std::string& bytes);
    // Sends `bytes` and reads what comes meanwhile and after, until
    // `expect` bytes came or the deadline.
    std::string Exchange(const std::string& bytes, std::size_t expect, pc98::Nanos deadline);
    // RTS on (0x37) or off (0x17), error reset and the rest as BKR writes them.
    void SetRts(bool on);
    bool carrier() const;
    // Idles until `deadline`, or until `until` holds.
    template <typename Pred>
    bool RunUntil(pc98::Nanos deadline, Pred until) {
        while (!until()) {
            if (machine_.now() >= deadline) return false;
            machine_.IdleStep(deadline);
        }
        return true;
    }
    void RunFor(pc98::Nanos d);

private:
    void Idle(pc98::Nanos deadline);

    pc98::Machine& machine_;
    int channel_;
    uint16_t data_;
    uint16_t status_;
};

}  // namespace testing_support
