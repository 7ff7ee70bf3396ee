// pty — a pseudo-terminal for any program to open: its slave's path is
// told on the messages stream. The carrier is on while some process has
// the slave open, and off before the first one has opened it, so that a
// download does not start on an empty line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pc98/cable.h"
#include "pc98/cables/cable_factory.h"
#include "pc98/cables/pty_master.h"

namespace pc98::cables {

class PtyCable : public Cable {
public:
    static std::unique_ptr<PtyCable> Open(const CableOptions& options, std::string& error);
    // The channel may be gone by now: hang up without telling it.
    ~PtyCable() override {
        port_ = nullptr;
        Close();
    }

    const std::string& slave_path() const { return pty_.slave_path(); }
    uint64_t flushed_bytes() const { return pty_.flushed(); }

    bool Receive(uint8_t& byte) override;
    void Transmit(uint8_t byte) override;
    bool Carrier() const override { return carrier_; }
    bool RealTime() const override { return true; }
    int PollFd() const override { return pty_.wants_input() ? pty_.fd() : -1; }
    bool Holding() const override { return pty_.holding(); }
    std::size_t Pending() const override { return pty_.pending(); }
    void Service() override;
    // The program on the slave gets a hang-up.
    void Close() override;

private:
    PtyCable() = default;
    void UpdateCarrier();

    PtyMaster pty_;
    bool serviced_ = false;
    bool carrier_ = false;
};

}  // namespace pc98::cables
