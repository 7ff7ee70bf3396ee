/*
 * Carries a sender's bytes over one or two file descriptors in real time. Read hands out a buffer
 * that one system call fills, and waits with poll only when that buffer is empty; Write loops
 * until the kernel has taken everything or the line fails. Time comes from the steady clock, so
 * setting the wall clock moves no deadline.
 */
#include "peers/fd_link.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>

namespace peers {

namespace {

// Rounds up, so 1.2 ms becomes 2: rounded down, poll would time out before the deadline. A
// negative time becomes 0, because poll takes a negative one as no limit.
int Milliseconds(Nanos d) {
    if (d <= 0) return 0;
    const Nanos ms = (d + pc98::kMillisecond - 1) / pc98::kMillisecond;
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

std::optional<termios> SetRaw(int fd) {
    termios t{};
    if (!isatty(fd) || tcgetattr(fd, &t) != 0) return std::nullopt;
    const termios saved = t;
    cfmakeraw(&t);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) != 0) return std::nullopt;
    return saved;
}

}  // namespace

FdLink::~FdLink() {
    // Output still queued goes out before the modes change back.
    if (saved_out_) tcsetattr(out_, TCSADRAIN, &*saved_out_);
    if (saved_in_) tcsetattr(in_, TCSADRAIN, &*saved_in_);
}

void FdLink::MakeRaw() {
    saved_in_ = SetRaw(in_);
    // With one descriptor for both sides, a second call would save the modes already made raw as
    // the ones to restore.
    if (out_ != in_) saved_out_ = SetRaw(out_);
}

int FdLink::Read(Nanos timeout) {
    if (at_ < have_) return buffer_[at_++];
    // Tested after the buffer, so bytes read before the close still come out.
    if (closed_) return -1;
    const Nanos deadline = Now() + timeout;
    for (;;) {
        pollfd p{in_, POLLIN, 0};
        const int r = poll(&p, 1, Milliseconds(deadline - Now()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return -1;
        const ssize_t n = read(in_, buffer_, sizeof buffer_);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            closed_ = true;
            return -1;
        }
        have_ = static_cast<std::size_t>(n);
        at_ = 1;
        return buffer_[0];
    }
}

void FdLink::Write(const uint8_t* data, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = write(out_, data + done, n - done);
        if (w > 0) {
            done += static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno == EAGAIN) {
            pollfd p{out_, POLLOUT, 0};
            poll(&p, 1, -1);
            continue;
        }
        return;  // the line is gone
    }
}

// Only a terminal has an output queue to drop; a pipe's bytes are on
// their way already.
void FdLink::FlushOutput() { tcflush(out_, TCOFLUSH); }

Nanos FdLink::Now() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void FdLink::Sleep(Nanos d) {
    if (d <= 0) return;
    timespec t{static_cast<time_t>(d / pc98::kSecond), static_cast<long>(d % pc98::kSecond)};
    // nanosleep leaves the time remaining in t, so a signal does not restart the whole wait.
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

}  // namespace peers
