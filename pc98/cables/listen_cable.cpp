#include "pc98/cables/listen_cable.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pc98/cables/net_address.h"

namespace pc98::cables {

std::unique_ptr<ListenCable> ListenCable::Listen(const std::string& host, const std::string& port,
                                                 std::FILE* messages, std::string& error) {
    const std::string where = JoinHostPort(host.empty() ? "*" : host, port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    if (const int r = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &list);
        r != 0) {
        error = "cannot find host " + host + ": " + ::gai_strerror(r);
        return nullptr;
    }
    int fd = -1;
    int failure = EADDRNOTAVAIL;
    for (const addrinfo* a = list; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            failure = errno;
            continue;
        }
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 1) != 0) {
            failure = errno;
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(list);
    if (fd < 0) {
        error = "cannot listen on " + where + ": " + std::strerror(failure);
        return nullptr;
    }
    std::unique_ptr<ListenCable> cable(new ListenCable);
    cable->listener_ = fd;
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    cable->address_ = DescribeAddress(reinterpret_cast<sockaddr*>(&bound), len);
    cable->port_number_ = ntohs(bound.ss_family == AF_INET6
                                    ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                    : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    if (messages) {
        std::fprintf(messages, "bkr98: waiting for a connection on %s\n", cable->address_.c_str());
        std::fflush(messages);
    }
    return cable;
}

void ListenCable::Accept() {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;  // nothing yet, or a caller that gave up
    // One peer on the line: whoever comes next is refused.
    ::close(listener_);
    listener_ = -1;
    SetNoDelay(fd);
    Attach(fd);
}

void ListenCable::Service() {
    if (listener_ >= 0) Accept();
    StreamCable::Service();
}

void ListenCable::Close() {
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
    StreamCable::Close();
}

}  // namespace pc98::cables
