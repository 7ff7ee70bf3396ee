#include "pc98/cables/net_address.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <cstdlib>

namespace pc98::cables {

namespace {
bool ValidPort(const std::string& port, bool allow_zero) {
    if (port.empty() || port.size() > 5) return false;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
    }
    const long n = std::strtol(port.c_str(), nullptr, 10);
    return n <= 65535 && (allow_zero || n > 0);
}
}  // namespace

bool SplitHostPort(const std::string& text, bool host_optional, bool allow_zero, std::string& host,
                   std::string& port, std::string& error) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) {
        host.clear();
        port = text;
        if (!host_optional) {
            error = "needs HOST:PORT, not '" + text + "'";
            return false;
        }
    } else {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
            host = host.substr(1, host.size() - 2);
        }
        if (host.empty() && !host_optional) {
            error = "needs a host in '" + text + "'";
            return false;
        }
    }
    if (!ValidPort(port, allow_zero)) {
        error = "bad port '" + port + "'";
        return false;
    }
    return true;
}

std::string DescribeAddress(const sockaddr* address, socklen_t length) {
    char host[NI_MAXHOST];
    char port[NI_MAXSERV];
    if (::getnameinfo(address, length, host, sizeof host, port, sizeof port,
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        return "?";
    }
    return JoinHostPort(host, port);
}

std::string JoinHostPort(const std::string& host, const std::string& port) {
    if (host.find(':') != std::string::npos) return "[" + host + "]:" + port;
    return host + ":" + port;
}

void SetNoDelay(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

}  // namespace pc98::cables
