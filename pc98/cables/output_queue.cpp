#include "pc98/cables/output_queue.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace pc98::cables {

bool OutputQueue::WriteTo(int fd, bool socket) {
    while (!empty()) {
        const uint8_t* p = bytes_.data() + head_;
        const std::size_t n = size();
        const ssize_t done = socket ? ::send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT) : ::write(fd, p, n);
        if (done > 0) {
            head_ += static_cast<std::size_t>(done);
            continue;
        }
        if (done < 0 && errno == EINTR) continue;
        if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        return false;
    }
    if (empty()) {
        Clear();
    } else if (head_ > 4096 && head_ > bytes_.size() / 2) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
    return true;
}

void OutputQueue::Clear() {
    bytes_.clear();
    head_ = 0;
}

}  // namespace pc98::cables
