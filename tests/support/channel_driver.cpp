#include "tests/support/channel_driver.h"

#include <algorithm>

#include "pc98/usart8251.h"
#include "platform/ports.h"

namespace testing_support {

ChannelDriver::ChannelDriver(pc98::Machine& machine, int channel)
    : machine_(machine),
      channel_(channel),
      data_(machine.channel(channel).wiring().data_port),
      status_(machine.channel(channel).wiring().command_port) {
    // A driver that polls has the channel's receive interrupt off; the
    // routine under that interrupt would take the bytes first.
    machine.channel(channel).SetInterruptEnables(0);
}

bool ChannelDriver::Read(uint8_t& byte, pc98::Nanos deadline, pc98::Nanos* at) {
    for (;;) {
        const pc98::Nanos now = machine_.now();
        if (platform::InPort(status_) & pc98::Usart8251::kRxReady) {
            if (at) *at = now;
            byte = platform::InPort(data_);
            return true;
        }
        if (now >= deadline) return false;
        Idle(deadline);
    }
}

std::string ChannelDriver::Read(std::size_t count, pc98::Nanos deadline) {
    std::string got;
    uint8_t b;
    while (got.size() < count && Read(b, deadline)) got += static_cast<char>(b);
    return got;
}

std::string ChannelDriver::ReadUntilCarrierLost(pc98::Nanos deadline) {
    std::string got;
    for (;;) {
        uint8_t b;
        // Short looks, so that a carrier lost in between is seen; a byte on
        // the wire still arrives after the carrier went off.
        const pc98::Nanos look = machine_.now() + 2 * machine_.channel(channel_).byte_time() + pc98::kMillisecond;
        if (Read(b, std::min(deadline, look))) {
            got += static_cast<char>(b);
            continue;
        }
        if (!carrier() || machine_.now() >= deadline) return got;
    }
}

void ChannelDriver::Write(const std::string& bytes) {
    for (char c : bytes) {
        const pc98::Nanos limit = machine_.now() + pc98::kSecond;
        while (!(platform::InPort(status_) & pc98::Usart8251::kTxReady) && machine_.now() < limit) {
            Idle(limit);
        }
        platform::OutPort(data_, static_cast<uint8_t>(c));
    }
}

std::string ChannelDriver::Exchange(const std::string& bytes, std::size_t expect, pc98::Nanos deadline) {
    std::string got;
    std::size_t sent = 0;
    while ((sent < bytes.size() || got.size() < expect) && machine_.now() < deadline) {
        const uint8_t status = platform::InPort(status_);
        if (status & pc98::Usart8251::kRxReady) {
            got += static_cast<char>(platform::InPort(data_));
        } else if (sent < bytes.size() && (status & pc98::Usart8251::kTxReady)) {
            platform::OutPort(data_, static_cast<uint8_t>(bytes[sent++]));
        } else {
            Idle(deadline);
        }
    }
    return got;
}

void ChannelDriver::Idle(pc98::Nanos deadline) {
    // An event already due (a byte that came while the last port access
    // charged its time) is left to the next port access, which runs it
    // first: IdleStep would run it and go on to the next event at once,
    // and a driver that polls would lose the byte.
    if (!machine_.clock().Due()) machine_.IdleStep(deadline);
}

void ChannelDriver::SetRts(bool on) { platform::OutPort(status_, on ? 0x37 : 0x17); }

bool ChannelDriver::carrier() const { return machine_.channel(channel_).carrier(); }

void ChannelDriver::RunFor(pc98::Nanos d) {
    const pc98::Nanos until = machine_.now() + d;
    while (machine_.now() < until) machine_.IdleStep(until);
}

}  // namespace testing_support
