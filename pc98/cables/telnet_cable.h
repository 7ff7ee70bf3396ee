// telnet:HOST:PORT — a TCP connection that speaks telnet to a telnet server
// (a BBS, a host's telnetd): BINARY both ways, so that 8-bit transfers pass
// intact, and the protocol's own bytes kept off the line. The carrier is as
// for tcp:.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "pc98/cable.h"
#include "pc98/cables/fd_line.h"
#include "pc98/cables/telnet_protocol.h"

namespace pc98::cables {

class TelnetCable : public Cable {
public:
    static std::unique_ptr<TelnetCable> Connect(const std::string& host, const std::string& port,
                                                std::string& error);

    const TelnetProtocol& protocol() const { return telnet_; }

    bool Receive(uint8_t& byte) override;
    void Transmit(uint8_t byte) override;
    bool Carrier() const override { return carrier_; }
    bool RealTime() const override { return true; }
    int PollFd() const override { return line_.wants_input() ? line_.fd() : -1; }
    std::size_t Pending() const override { return data_.size() + line_.pending(); }
    void Service() override;
    void Close() override;

private:
    TelnetCable() = default;
    // Takes what the socket brought through the protocol, while the data
    // waiting for the 8251 stay within a line's worth.
    bool Decode();
    void Send(const std::string& bytes);
    void UpdateCarrier();

    FdLine line_{/*socket=*/true};
    TelnetProtocol telnet_;
    std::deque<uint8_t> data_;
    bool carrier_ = true;
};

}  // namespace pc98::cables
