#include "pc98/cables/tcp_cable.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pc98/cables/net_address.h"

namespace pc98::cables {

namespace {

// 0 once connected, else the errno of the failure.
int ConnectOne(int fd, const addrinfo& a, int timeout_ms) {
    if (::connect(fd, a.ai_addr, a.ai_addrlen) == 0) return 0;
    if (errno != EINPROGRESS) return errno;
    pollfd p{fd, POLLOUT, 0};
    int r;
    while ((r = ::poll(&p, 1, timeout_ms)) < 0 && errno == EINTR) {
    }
    if (r == 0) return ETIMEDOUT;
    int so_error = 0;
    socklen_t len = sizeof so_error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &len) != 0) return errno;
    return so_error;
}
}  // namespace

int ConnectTcp(const std::string& host, const std::string& port, int timeout_ms, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    if (const int r = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &list); r != 0) {
        error = "cannot find host " + host + ": " + ::gai_strerror(r);
        return -1;
    }
    int failure = ECONNREFUSED;
    int fd = -1;
    for (const addrinfo* a = list; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            failure = errno;
            continue;
        }
        failure = ConnectOne(fd, *a, timeout_ms);
        if (failure != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(list);
    if (fd < 0) {
        error = "cannot connect to " + JoinHostPort(host, port) + ": " + std::strerror(failure);
        return -1;
    }
    SetNoDelay(fd);
    return fd;
}

std::unique_ptr<TcpCable> TcpCable::Connect(const std::string& host, const std::string& port,
                                            std::string& error) {
    const int fd = ConnectTcp(host, port, kConnectTimeoutMs, error);
    if (fd < 0) return nullptr;
    std::unique_ptr<TcpCable> cable(new TcpCable);
    cable->Attach(fd);
    return cable;
}

}  // namespace pc98::cables
