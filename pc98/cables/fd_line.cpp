#include "pc98/cables/fd_line.h"

#include <unistd.h>

#include <cerrno>

namespace pc98::cables {

void FdLine::Open(int fd) {
    // What was read before stays: a reopened device goes on where it was.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    ended_ = false;
}

void FdLine::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    input_.clear();
    output_.Clear();
}

void FdLine::End() {
    ended_ = true;
    output_.Clear();  // nobody is left to take it
}

bool FdLine::Fill() {
    bool got = false;
    while (wants_input()) {
        uint8_t buf[kInputCapacity];
        const ssize_t n = ::read(fd_, buf, kInputCapacity - input_.size());
        if (n > 0) {
            input_.insert(input_.end(), buf, buf + n);
            got = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        End();  // 0: the far end closed; anything else: the descriptor is gone
    }
    return got;
}

bool FdLine::Take(uint8_t& byte) {
    if (input_.empty()) return false;
    byte = input_.front();
    input_.pop_front();
    return true;
}

void FdLine::Send(uint8_t byte) {
    if (!is_open() || ended_) return;
    output_.Push(byte);
    FlushOutput();
}

void FdLine::FlushOutput() {
    if (!is_open() || ended_ || output_.empty()) return;
    if (!output_.WriteTo(fd_, socket_)) End();
}

}  // namespace pc98::cables
