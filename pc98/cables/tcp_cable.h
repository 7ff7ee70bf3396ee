// tcp:HOST:PORT — a TCP connection made when the cable is opened.
#pragma once

#include <memory>
#include <string>

#include "pc98/cables/stream_cable.h"

namespace pc98::cables {

class TcpCable : public StreamCable {
public:
    static std::unique_ptr<TcpCable> Connect(const std::string& host, const std::string& port,
                                             std::string& error);

private:
    TcpCable() : StreamCable(/*carrier=*/true) {}
};

// How long a connection may take to be made, for each address.
inline constexpr int kConnectTimeoutMs = 10'000;

// Connects a nonblocking stream socket to HOST:PORT, waiting at most
// `timeout_ms` for each address; -1 with `error` set if none answers.
int ConnectTcp(const std::string& host, const std::string& port, int timeout_ms, std::string& error);

}  // namespace pc98::cables
