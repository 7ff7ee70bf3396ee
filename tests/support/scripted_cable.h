// A cable for tests: bytes the test queues arrive at the 8251 at the line's
// speed; bytes the 8251 sends are recorded with the time they completed.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "pc98/cable.h"

namespace testing_support {

class ScriptedCable : public pc98::Cable {
public:
    struct Sent {
        uint8_t byte;
        pc98::Nanos at;
    };

    void Queue(const std::string& bytes);
    void Queue(const std::vector<uint8_t>& bytes);
    void SetCarrier(bool on);
    void SetClearToSend(bool on);
    void SetIgnoresRts(bool on) { ignores_rts_ = on; }

    const std::vector<Sent>& sent() const { return sent_; }
    std::string SentBytes() const;
    void ClearSent() { sent_.clear(); }
    std::size_t queued() const { return queue_.size(); }

    bool Receive(uint8_t& byte) override;
    void Transmit(uint8_t byte) override;
    bool Carrier() const override { return carrier_; }
    bool ClearToSend() const override { return cts_; }
    bool IgnoresRts() const override { return ignores_rts_; }
    // Hangs up: the carrier goes.
    void Close() override {
        ++hang_ups_;
        carrier_ = false;
    }
    int hang_ups() const { return hang_ups_; }

private:
    std::deque<uint8_t> queue_;
    std::vector<Sent> sent_;
    bool carrier_ = true;
    bool cts_ = true;
    bool ignores_rts_ = false;
    int hang_ups_ = 0;
};

}  // namespace testing_support
