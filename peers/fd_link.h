// A Link over file descriptors in real time: a host program's end of a
// serial line, a pseudo-terminal or a pipe (standard input and output, for
// a sender run under an exec: cable).
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "peers/link.h"

namespace peers {

class FdLink : public Link {
public:
    FdLink(int in_fd, int out_fd) : in_(in_fd), out_(out_fd) {}
    ~FdLink() override;
    FdLink(const FdLink&) = delete;
    FdLink& operator=(const FdLink&) = delete;

    // Terminals on either side carry bytes as they are (no echo, no CR or
    // NL translation, 8 bits); other descriptors are left alone. The modes
    // are restored when the link goes.
    void MakeRaw();
    // The other end has closed its side.
    bool closed() const { return closed_; }

    int Read(Nanos timeout) override;
    void Write(const uint8_t* data, std::size_t n) override;
    using Link::Write;
    void FlushOutput() override;
    Nanos Now() const override;
    void Sleep(Nanos d) override;

private:
    int in_;
    int out_;
    uint8_t buffer_[4096];
    std::size_t have_ = 0;
    std::size_t at_ = 0;
    bool closed_ = false;
    std::optional<termios> saved_in_;
    std::optional<termios> saved_out_;
};

}  // namespace peers
