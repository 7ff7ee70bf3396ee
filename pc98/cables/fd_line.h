// One descriptor (a socket, a serial device) as the host end of the line.
// Input is read only while the small receive buffer has room: a real line
// holds no more than that in flight, so a resend the receiver asks for is
// not preceded by a whole buffer of stale data. Output never blocks and
// never loses a byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "pc98/cables/output_queue.h"

namespace pc98::cables {

class FdLine {
public:
    static constexpr std::size_t kInputCapacity = 256;

    explicit FdLine(bool socket) : socket_(socket) {}
    ~FdLine() { Close(); }
    FdLine(const FdLine&) = delete;
    FdLine& operator=(const FdLine&) = delete;

    // Takes `fd` (nonblocking) over, in place of the one before.
    void Open(int fd);
    void Close();
    int fd() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }
    // The far end closed, or the descriptor failed: nothing more comes.
    bool ended() const { return ended_; }
    // Worth polling: open, not ended, room for input.
    bool wants_input() const { return is_open() && !ended_ && input_.size() < kInputCapacity; }

    // Reads what fits; true if new input came.
    bool Fill();
    bool Take(uint8_t& byte);
    bool has_input() const { return !input_.empty(); }
    std::size_t pending() const { return input_.size(); }

    // Queues `byte` and writes what the descriptor takes now.
    void Send(uint8_t byte);
    void FlushOutput();
    std::size_t pending_output() const { return output_.size(); }

private:
    void End();

    int fd_ = -1;
    bool socket_;
    bool ended_ = false;
    std::deque<uint8_t> input_;
    OutputQueue output_;
};

}  // namespace pc98::cables
