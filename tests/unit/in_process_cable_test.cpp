// A peer on its own stack at the far end of the line, in virtual time.
#include <gtest/gtest.h>

#include <string>

#include "pc98/machine.h"
#include "peers/in_process_cable.h"
#include "platform/ports.h"

namespace {

using pc98::kMillisecond;
using pc98::Machine;

// Answers each byte with the byte and its upper case, then waits; gives up
// after 100 ms of silence.
struct Echo : peers::Peer {
    std::string heard;
    pc98::Nanos gave_up_at = 0;
    void Run(peers::Link& link) override {
        for (;;) {
            const int b = link.Read(100 * kMillisecond);
            if (b < 0) break;
            heard += static_cast<char>(b);
            const uint8_t out[2] = {static_cast<uint8_t>(b), static_cast<uint8_t>(std::toupper(b))};
            link.Write(out, 2);
        }
        gave_up_at = link.Now();
    }
};

// Polls the internal channel as a driver without interrupts would.
std::string Exchange(Machine& m, const std::string& send, std::size_t expect) {
    for (char c : send) {
        while (!(platform::InPort(0x32) & 0x01)) {
        }
        platform::OutPort(0x30, static_cast<uint8_t>(c));
    }
    std::string got;
    const pc98::Nanos limit = m.now() + 50 * kMillisecond;
    while (got.size() < expect && m.now() < limit) {
        if (platform::InPort(0x32) & 0x02) got += static_cast<char>(platform::InPort(0x30));
    }
    return got;
}

TEST(InProcessCable, PeerAnswersInVirtualTimeAndEndsWithItsCarrier) {
    Machine m;
    Echo echo;
    peers::InProcessCable cable(echo);
    std::string error;
    ASSERT_TRUE(m.Plug(0, &cable, error));
    EXPECT_EQ(Exchange(m, "ab", 4), "aAbB");
    EXPECT_EQ(echo.heard, "ab");
    EXPECT_TRUE(m.channel(0).carrier());
    const pc98::Nanos quiet_from = m.now();
    while (!cable.finished() && m.now() < quiet_from + kMillisecond * 500) m.IdleStep(quiet_from + 500 * kMillisecond);
    EXPECT_TRUE(cable.finished());
    EXPECT_GE(echo.gave_up_at - quiet_from, 90 * kMillisecond);
    EXPECT_LE(echo.gave_up_at - quiet_from, 110 * kMillisecond);
    EXPECT_FALSE(m.channel(0).carrier());
    m.Plug(0, nullptr, error);
}

// Writes far more than the line holds; the peer waits for room.
struct Flood : peers::Peer {
    std::size_t total = 0;
    void Run(peers::Link& link) override {
        uint8_t block[1000];
        for (int i = 0; i < 1000; ++i) block[i] = static_cast<uint8_t>(i);
        for (int k = 0; k < 5; ++k) {
            link.Write(block, sizeof block);
            total += sizeof block;
        }
    }
};

TEST(InProcessCable, WriterIsHeldToTheLinesPace) {
    pc98::MachineConfig c;
    c.bit_rate = 115200;
    Machine m(c);
    Flood flood;
    peers::InProcessCable cable(flood, 64);
    std::string error;
    ASSERT_TRUE(m.Plug(0, &cable, error));
    std::size_t got = 0;
    bool in_order = true;
    const pc98::Nanos t0 = m.now();
    while (got < 5000 && m.now() < t0 + pc98::kSecond) {
        if (platform::InPort(0x32) & 0x02) {
            const uint8_t b = platform::InPort(0x30);
            in_order = in_order && b == static_cast<uint8_t>(got % 1000);
            ++got;
        }
    }
    EXPECT_EQ(got, 5000u);
    EXPECT_TRUE(in_order);
    // 5000 bytes at 11,520 bytes a second.
    EXPECT_NEAR(static_cast<double>(m.now() - t0) / pc98::kSecond, 5000.0 / 11520, 0.01);
    m.Plug(0, nullptr, error);
}

}  // namespace
