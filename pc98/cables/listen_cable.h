// listen:[HOST:]PORT — waits for a TCP connection there and takes the first
// one; later ones are refused (the listening socket is closed then). The
// carrier is off until that connection comes, and again once it has ended.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "pc98/cables/stream_cable.h"

namespace pc98::cables {

class ListenCable : public StreamCable {
public:
    static std::unique_ptr<ListenCable> Listen(const std::string& host, const std::string& port,
                                               std::FILE* messages, std::string& error);
    // The channel may be gone by now: hang up without telling it.
    ~ListenCable() override {
        port_ = nullptr;
        Close();
    }

    // Where it listens ("127.0.0.1:5000"), with the port the system chose
    // for port 0.
    const std::string& address() const { return address_; }
    uint16_t port() const { return port_number_; }
    bool connected() const { return attached(); }

    // The listening socket until the connection is there, then that.
    int PollFd() const override { return listener_ >= 0 ? listener_ : StreamCable::PollFd(); }
    void Service() override;
    void Close() override;

private:
    ListenCable() : StreamCable(/*carrier=*/false) {}
    void Accept();

    int listener_ = -1;
    std::string address_;
    uint16_t port_number_ = 0;
};

}  // namespace pc98::cables
