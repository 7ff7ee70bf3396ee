#include "pc98/cables/pty_master.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pc98/cables/line_settings.h"

namespace pc98::cables {

bool PtyMaster::Open(speed_t speed, std::string& error) {
    Close();
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char path[128];
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, path, sizeof path) != 0) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        Close();
        return false;
    }
    slave_path_ = path;
    // Blocking: the slave may become a child's stdin and stdout.
    slave_ = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    if (slave_ < 0 || ::tcgetattr(slave_, &t) != 0) {
        error = "cannot open " + slave_path_ + ": " + std::strerror(errno);
        Close();
        return false;
    }
    MakeRaw(t, speed, /*modem_lines=*/false);
    int packet = 1;
    if (::tcsetattr(slave_, TCSANOW, &t) != 0 || ::ioctl(master_, TIOCPKT, &packet) != 0) {
        error = "cannot set up " + slave_path_ + ": " + std::strerror(errno);
        Close();
        return false;
    }
    return true;
}

void PtyMaster::Close() {
    ReleaseSlave();
    if (master_ >= 0) ::close(master_);
    master_ = -1;
    input_.clear();
    output_.Clear();
    hung_up_ = false;
    stopped_ = false;
}

void PtyMaster::ReleaseSlave() {
    if (slave_ >= 0) ::close(slave_);
    slave_ = -1;
}

bool PtyMaster::Service() {
    if (master_ < 0) return false;
    const bool got = Drain();
    FollowFlow();
    if (hung_up_) {
        output_.Clear();  // nobody is on the line to take it
    } else if (!output_.empty() && !output_.WriteTo(master_, false)) {
        output_.Clear();
    }
    return got;
}

bool PtyMaster::Drain() {
    bool got = false;
    uint8_t buf[4096 + 1];
    for (;;) {
        const std::size_t room = kDrainLimit - std::min(kDrainLimit, input_.size());
        // With no room, a one-byte read still shows a status byte, or the
        // data header alone (the data stays in the kernel).
        const ssize_t n = ::read(master_, buf, std::min(sizeof buf, room + 1));
        if (n > 0) {
            hung_up_ = false;
            if (buf[0] != TIOCPKT_DATA) {
                Status(buf[0]);
                continue;
            }
            if (n == 1) break;
            input_.insert(input_.end(), buf + 1, buf + n);
            got = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            hung_up_ = false;
            break;
        }
        // EIO: the last process with the slave open has closed it, and the
        // kernel has handed over everything it wrote.
        hung_up_ = true;
        break;
    }
    return got;
}

void PtyMaster::Status(uint8_t status) {
    if (status & TIOCPKT_FLUSHWRITE) {
        flushed_ += input_.size();
        input_.clear();
    }
}

void PtyMaster::FollowFlow() {
    if (hung_up_) return;
    if (!stopped_ && input_.size() > kStopAbove) {
        SetSenderStopped(true);
    } else if (stopped_ && input_.size() <= kStartAtOrBelow) {
        SetSenderStopped(false);
    }
}

bool PtyMaster::SetSenderStopped(bool stop) {
    int fd = slave_;
    bool borrowed = false;
    if (fd < 0) {
        // Opening the slave for a moment does not count as someone on the
        // line: it only matters while another process has it open anyway.
        fd = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        borrowed = true;
    }
    const bool ok = ::tcflow(fd, stop ? TCOOFF : TCOON) == 0;
    if (borrowed) ::close(fd);
    if (ok) stopped_ = stop;
    return ok;
}

bool PtyMaster::Take(uint8_t& byte) {
    if (input_.empty()) return false;
    byte = input_.front();
    input_.pop_front();
    return true;
}

void PtyMaster::Send(uint8_t byte) {
    if (master_ < 0 || hung_up_) return;
    output_.Push(byte);
    if (!output_.WriteTo(master_, false)) output_.Clear();
}

}  // namespace pc98::cables
