// HOST:PORT as the tcp: and listen: cables take it, and socket addresses
// as their messages show them.
#pragma once

#include <sys/socket.h>

#include <string>

namespace pc98::cables {

// Splits "HOST:PORT" ("[::1]:PORT" for an IPv6 address; "PORT" alone when
// `host_optional`). The port is a number, 0-65535 (0 only when `allow_zero`).
bool SplitHostPort(const std::string& text, bool host_optional, bool allow_zero, std::string& host,
                   std::string& port, std::string& error);

// "HOST:PORT", numeric ("[v6]:PORT" for IPv6).
std::string DescribeAddress(const sockaddr* address, socklen_t length);
// HOST:PORT as the user wrote it, for messages.
std::string JoinHostPort(const std::string& host, const std::string& port);

// Sets TCP_NODELAY: the 8251 hands over one byte at a time, and a receiver's
// short replies must not wait for more.
void SetNoDelay(int fd);

}  // namespace pc98::cables
