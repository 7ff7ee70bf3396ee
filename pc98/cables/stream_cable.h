// A cable over one connected socket. The carrier is on while it is
// connected, and off once the peer has closed it and what it sent has been
// taken.
#pragma once

#include <cstdint>

#include "pc98/cable.h"
#include "pc98/cables/fd_line.h"

namespace pc98::cables {

class StreamCable : public Cable {
public:
    bool Receive(uint8_t& byte) override;
    void Transmit(uint8_t byte) override { line_.Send(byte); }
    bool Carrier() const override { return carrier_; }
    bool RealTime() const override { return true; }
    int PollFd() const override { return line_.wants_input() ? line_.fd() : -1; }
    std::size_t Pending() const override { return line_.pending(); }
    void Service() override;
    void Close() override;

protected:
    explicit StreamCable(bool carrier) : carrier_(carrier) {}
    // Takes the connected socket `fd` over.
    void Attach(int fd) { line_.Open(fd); }
    bool attached() const { return line_.is_open(); }

private:
    void UpdateCarrier();

    FdLine line_{/*socket=*/true};
    bool carrier_;
};

}  // namespace pc98::cables
