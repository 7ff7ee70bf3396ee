// The fault-injecting cable: the damage it does is what was asked for,
// repeatable from its seed, in the directions asked for, and everything
// else passes through to the cable inside.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "pc98/cables/cable_factory.h"
#include "pc98/cables/fault_cable.h"
#include "pc98/machine.h"
#include "peers/in_process_cable.h"
#include "platform/ports.h"
#include "tests/support/channel_driver.h"
#include "tests/support/scripted_cable.h"

namespace {

using pc98::cables::FaultCable;
using pc98::cables::FaultCounts;
using testing_support::ScriptedCable;

// An endless stream of bytes towards the receiver; keeps what is sent back.
class Source : public pc98::Cable {
public:
    bool Receive(uint8_t& byte) override {
        next_ = next_ * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(next_ >> 16);
        given.push_back(byte);
        return true;
    }
    void Transmit(uint8_t byte) override { heard.push_back(byte); }
    bool Carrier() const override { return true; }
    std::vector<uint8_t> given;
    std::vector<uint8_t> heard;

private:
    uint32_t next_ = 1;
};

// A port that only keeps time, for driving a cable directly.
class BarePort : public pc98::CablePort {
public:
    void DataAvailable() override {}
    void CarrierChanged() override {}
    void ClearToSendChanged() override { ++cts_changes; }
    const pc98::EventClock& clock() const override { return clock_; }
    pc98::Nanos byte_time() const override { return 260'417; }
    void WakeAt(pc98::Nanos) override {}
    int cts_changes = 0;

private:
    pc98::EventClock clock_;
};

struct Passage {
    std::unique_ptr<FaultCable> cable;
    Source* source = nullptr;
    std::vector<uint8_t> received;  // what came out towards the PC-98
};

std::unique_ptr<FaultCable> Wrap(std::unique_ptr<pc98::Cable> inner, const std::string& plan) {
    std::string error;
    auto cable = pc98::cables::MakeFaultCable(std::move(inner), plan, error);
    EXPECT_TRUE(cable) << plan << ": " << error;
    return std::unique_ptr<FaultCable>(static_cast<FaultCable*>(cable.release()));
}

// Pulls `n` bytes from the source through the faults, and sends `n` back.
Passage Pass(const std::string& plan, std::size_t n, BarePort& port) {
    Passage r;
    auto source = std::make_unique<Source>();
    r.source = source.get();
    r.cable = Wrap(std::move(source), plan);
    r.cable->Plug(port);
    while (r.source->given.size() < n) {
        uint8_t b;
        if (!r.cable->Receive(b)) break;  // a source never runs dry
        r.received.push_back(b);
    }
    for (std::size_t i = 0; i < n; ++i) r.cable->Transmit(static_cast<uint8_t>(i));
    return r;
}

int DifferentBits(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int n = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += __builtin_popcount(a[i] ^ b[i]);
    return n;
}

TEST(FaultCable, EachKindOfDamageComesAtTheRateAskedFor) {
    constexpr std::size_t kBytes = 200'000;
    const struct {
        std::string plan;
        uint64_t FaultCounts::*counter;
        double per_byte;  // expected events per byte
    } cases[] = {
        {"ber=1e-3", &FaultCounts::bit_errors, 8e-3},
        {"drop=1e-2", &FaultCounts::dropped, 1e-2},
        {"insert=5e-3", &FaultCounts::inserted, 5e-3},
        {"dup=5e-3", &FaultCounts::duplicated, 5e-3},
        {"burst=1e-3/16", &FaultCounts::bursts, 1e-3 / (1 + 1e-3 * 16)},  // none starts inside one
    };
    for (const auto& c : cases) {
        BarePort port;
        Passage r = Pass(c.plan + ",seed=42", kBytes, port);
        const FaultCounts& rx = r.cable->rx_counts();
        const double expected = c.per_byte * kBytes;
        const double sigma = std::sqrt(expected);
        EXPECT_NEAR(static_cast<double>(rx.*c.counter), expected, 5 * sigma) << c.plan;
        EXPECT_EQ(rx.bytes, kBytes) << c.plan;
        // And the stream shows exactly what was counted.
        const auto& in = r.source->given;
        EXPECT_EQ(r.received.size(), in.size() - rx.dropped + rx.inserted + rx.duplicated) << c.plan;
        if (rx.dropped + rx.inserted + rx.duplicated + rx.burst_bytes == 0) {
            EXPECT_EQ(DifferentBits(in, r.received), static_cast<int>(rx.bit_errors)) << c.plan;
        }
        // The way back was damaged as well (dir=both by default).
        const FaultCounts& tx = r.cable->tx_counts();
        EXPECT_EQ(tx.bytes, kBytes) << c.plan;
        EXPECT_NEAR(static_cast<double>(tx.*c.counter), expected, 5 * sigma) << c.plan;
    }
}

TEST(FaultCable, BurstsDamageRunsOfTheirLength) {
    BarePort port;
    Passage r = Pass("burst=1e-3/16,seed=3", 100'000, port);
    const auto& in = r.source->given;
    ASSERT_EQ(r.received.size(), in.size());
    std::vector<int> runs;
    int run = 0;
    uint64_t damaged = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != r.received[i]) {
            ++run;
            ++damaged;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    EXPECT_EQ(damaged, r.cable->rx_counts().burst_bytes) << "every byte of a burst is changed";
    ASSERT_FALSE(runs.empty());
    for (int length : runs) EXPECT_EQ(length % 16, 0) << "back-to-back bursts join into one run";
}

TEST(FaultCable, SameSeedSameDamageOtherSeedOtherDamage) {
    const std::string plan = "ber=1e-3,drop=1e-3,insert=1e-3,dup=1e-3,burst=1e-4/8";
    BarePort p1, p2, p3;
    Passage a = Pass(plan + ",seed=7", 50'000, p1);
    Passage b = Pass(plan + ",seed=7", 50'000, p2);
    Passage c = Pass(plan + ",seed=8", 50'000, p3);
    EXPECT_EQ(a.received, b.received);
    EXPECT_EQ(a.source->heard, b.source->heard);
    EXPECT_NE(a.received, c.received);
    EXPECT_NE(a.source->heard, c.source->heard);
    EXPECT_NE(a.received, a.source->given) << "it did damage something";
}

TEST(FaultCable, DamagesOnlyTheDirectionsAskedFor) {
    const struct {
        std::string dir;
        bool rx_damaged;
        bool tx_damaged;
    } cases[] = {{"rx", true, false}, {"tx", false, true}, {"both", true, true}};
    for (const auto& c : cases) {
        BarePort port;
        Passage r = Pass("drop=0.01,dir=" + c.dir, 20'000, port);
        std::vector<uint8_t> sent;
        for (std::size_t i = 0; i < 20'000; ++i) sent.push_back(static_cast<uint8_t>(i));
        EXPECT_EQ(r.received != r.source->given, c.rx_damaged) << c.dir;
        EXPECT_EQ(r.source->heard != sent, c.tx_damaged) << c.dir;
    }
}

TEST(FaultCable, ASenderThatIgnoresRtsGoesOnWhenItIsOff) {
    for (bool ignores : {false, true}) {
        pc98::Machine m;
        auto inner = std::make_unique<ScriptedCable>();
        ScriptedCable* script = inner.get();
        auto cable = Wrap(std::move(inner), ignores ? "ignore-rts" : "");
        EXPECT_EQ(cable->IgnoresRts(), ignores);
        std::string error;
        ASSERT_TRUE(m.Plug(0, cable.get(), error));
        testing_support::ChannelDriver line(m, 0);
        line.SetRts(false);
        script->Queue("held?");
        EXPECT_EQ(line.Read(5, m.now() + 50 * pc98::kMillisecond), ignores ? "held?" : "");
        m.Plug(0, nullptr, error);
    }
}

// cts-off=N: once N bytes have come towards the PC-98 the cable's CTS is
// off, the channel's CS# reads high and the 8251 holds what it is given.
TEST(FaultCable, CtsGoesOffForGoodAfterTheBytesAskedFor) {
    pc98::Machine m;
    auto inner = std::make_unique<ScriptedCable>();
    ScriptedCable* script = inner.get();
    auto cable = Wrap(std::move(inner), "cts-off=3");
    std::string error;
    ASSERT_TRUE(m.Plug(0, cable.get(), error));
    testing_support::ChannelDriver line(m, 0);
    const pc98::Nanos byte = m.channel(0).byte_time();
    line.Write("a");
    line.RunUntil(m.now() + 2 * byte, [] { return false; });
    EXPECT_EQ(script->SentBytes(), "a");
    script->Queue("bcdef");
    EXPECT_EQ(line.Read(5, m.now() + 10 * byte), "bcdef") << "the way in is not held";
    EXPECT_FALSE(cable->ClearToSend());
    EXPECT_EQ(platform::InPort(0x33) & 0x40, 0x40) << "CS# high";
    platform::OutPort(0x30, 'x');
    line.RunUntil(m.now() + 5 * byte, [] { return false; });
    EXPECT_EQ(script->SentBytes(), "a") << "x is held";
    EXPECT_EQ(platform::InPort(0x32) & 0x01, 0) << "TxRDY: the holding register is full";
    m.Plug(0, nullptr, error);
}

// Answers each byte with its upper case until the line is quiet.
struct Shout : peers::Peer {
    void Run(peers::Link& link) override {
        for (int b; (b = link.Read(20 * pc98::kMillisecond)) >= 0;) {
            const uint8_t up = static_cast<uint8_t>(std::toupper(b));
            link.Write(&up, 1);
        }
    }
};

TEST(FaultCable, WithoutDamagePassesEverythingThroughToTheCableInside) {
    pc98::Machine m;
    Shout shout;
    auto inner = std::make_unique<peers::InProcessCable>(shout);
    auto cable = Wrap(std::move(inner), "seed=5");
    std::string error;
    ASSERT_TRUE(m.Plug(0, cable.get(), error));
    testing_support::ChannelDriver line(m, 0);
    EXPECT_TRUE(line.carrier());
    EXPECT_EQ(line.Exchange("quiet", 5, m.now() + 100 * pc98::kMillisecond), "QUIET");
    EXPECT_TRUE(line.RunUntil(m.now() + 200 * pc98::kMillisecond, [&] { return !line.carrier(); }))
        << "the peer's end reaches the channel";
    EXPECT_EQ(cable->rx_counts().bytes, 5u);
    EXPECT_EQ(cable->tx_counts().bytes, 5u);
    m.Plug(0, nullptr, error);
}

TEST(FaultCable, WrongSpecsAreNamed) {
    const struct {
        std::string plan;
        std::string message;
    } cases[] = {
        {"ber=2", "bad rate for ber: '2' (a probability from 0 to 1)"},
        {"drop=-1e-3", "bad rate for drop: '-1e-3' (a probability from 0 to 1)"},
        {"dup=often", "bad rate for dup: 'often' (a probability from 0 to 1)"},
        {"insert=", "bad rate for insert: '' (a probability from 0 to 1)"},
        {"burst=1e-3", "burst needs RATE/LENGTH, not '1e-3'"},
        {"burst=1e-3/0", "burst length must be at least 1"},
        {"burst=1e-3/x", "bad number for burst length: 'x'"},
        {"dir=up", "bad direction 'up' (rx, tx or both)"},
        {"seed=-4", "bad number for seed: '-4'"},
        {"cts-off=soon", "bad number for cts-off: 'soon'"},
        {"cts-off=0", "cts-off must be at least 1 (the bytes before CTS drops)"},
        {"noise=1", "unknown fault 'noise'"},
        {"ber=1e-5,loud", "unknown fault 'loud'"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(pc98::cables::MakeFaultCable(std::make_unique<ScriptedCable>(), c.plan, error), nullptr)
            << c.plan;
        EXPECT_EQ(error, c.message) << c.plan;
    }
    std::string error;
    auto cable = Wrap(std::make_unique<ScriptedCable>(),
                      "ber=1e-5,drop=1e-4,insert=1e-5,dup=1e-5,burst=1e-6/16,dir=rx,seed=7,ignore-rts,cts-off=99");
    ASSERT_TRUE(cable);
    const auto& s = cable->plan();
    EXPECT_DOUBLE_EQ(s.bit_error_rate, 1e-5);
    EXPECT_DOUBLE_EQ(s.drop_rate, 1e-4);
    EXPECT_DOUBLE_EQ(s.insert_rate, 1e-5);
    EXPECT_DOUBLE_EQ(s.duplicate_rate, 1e-5);
    EXPECT_DOUBLE_EQ(s.burst_rate, 1e-6);
    EXPECT_EQ(s.burst_length, 16u);
    EXPECT_TRUE(s.rx);
    EXPECT_FALSE(s.tx);
    EXPECT_EQ(s.seed, 7u);
    EXPECT_TRUE(s.ignore_rts);
    EXPECT_TRUE(s.cts_off);
    EXPECT_EQ(s.cts_off_after, 99u);
}

}  // namespace
