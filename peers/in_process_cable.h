// A cable whose far end is a peer running in this process on a stack of its
// own, in the machine's virtual time. The peer runs whenever a byte it waits
// for arrives, room opens in the line, or its time-out runs out; it never
// runs on its own. When its Run() returns, the carrier drops once what it
// sent has left.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "pc98/cable.h"
#include "peers/link.h"
#include "platform/context.h"

namespace peers {

class InProcessCable : public pc98::Cable, private Link {
public:
    // `in_flight`: how many bytes the peer may have written ahead of the
    // line, as a sender's UART and buffers would hold.
    explicit InProcessCable(Peer& peer, std::size_t in_flight = 256);
    ~InProcessCable() override;

    bool finished() const { return finished_; }

    void Plug(pc98::CablePort& port) override;
    bool Receive(uint8_t& byte) override;
    void Transmit(uint8_t byte) override;
    bool Carrier() const override;
    void Wake() override;
    // Hangs up: the carrier goes at once, and with it what the peer has not
    // sent yet; the peer reads nothing more, what it writes is lost, and
    // it runs on to its end at once, its waits over.
    void Close() override;
    bool hung_up() const { return hung_up_; }

private:
    enum class Waiting { Nothing, Input, Room, Time };

    // Link, as the peer sees it.
    int Read(Nanos timeout) override;
    void Write(const uint8_t* data, std::size_t n) override;
    void FlushOutput() override;
    Nanos Now() const override;
    void Sleep(Nanos d) override;

    static void Entry(void* self);
    void Resume();
    void WaitFor(Waiting what, Nanos until);

    Peer& peer_;
    std::size_t capacity_;
    std::size_t low_water_;
    // What the peer wrote ahead of the line: a ring of `capacity_` bytes.
    std::vector<uint8_t> to_receiver_;
    std::size_t to_receiver_head_ = 0;
    std::size_t to_receiver_count_ = 0;
    std::deque<uint8_t> from_receiver_;
    Waiting waiting_ = Waiting::Nothing;
    bool started_ = false;
    bool running_ = false;
    bool finished_ = false;
    bool hung_up_ = false;
    platform::TaskStack stack_;
    platform::CpuContext peer_context_;
    platform::CpuContext machine_context_;
};

}  // namespace peers
