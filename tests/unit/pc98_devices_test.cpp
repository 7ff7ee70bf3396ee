// The device models, driven through their ports in virtual time.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc98/bios.h"
#include "pc98/machine.h"
#include "pc98/x86/guest_fault.h"
#include "platform/cpu.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "tests/support/scripted_cable.h"

namespace {

using pc98::kMicrosecond;
using pc98::kMillisecond;
using pc98::Machine;
using pc98::Nanos;

constexpr uint16_t kTestSegment = 0x5000;

// Records which vectors were entered, and optionally sends EOI.
struct Recorder {
    std::vector<int> entered;
    bool eoi = true;
    bool sti = false;
};

template <int Vector>
void Record(void* p, platform::Regs&) {
    auto* r = static_cast<Recorder*>(p);
    r->entered.push_back(Vector);
    if (r->sti) platform::EnableInterrupts();
    platform::InPort(0x02);  // a boundary inside the handler
    if (r->eoi) platform::OutPort(0x00, 0x20);
}

template <int Vector>
void Hook(Machine& m, Recorder& rec) {
    m.memory().SetVector(Vector, m.entries().Define(kTestSegment, Vector * 16, &Record<Vector>, &rec));
}

void Boundaries(int n) {
    for (int i = 0; i < n; ++i) platform::InPort(0x5F);
}

TEST(Pic8259, InitialMaskLeavesKeyboardAndPresentExtensionChannelsOpen) {
    {
        Machine m;
        EXPECT_EQ(platform::InPort(0x02), 0xD5);  // IR1, IR3, IR5 open
    }
    pc98::MachineConfig no_boards;
    no_boards.extension_boards = false;
    Machine m(no_boards);
    EXPECT_EQ(platform::InPort(0x02), 0xFD);
}

TEST(Pic8259, RequestWaitsForTheInterruptFlagAndTheMask) {
    Machine m;
    Recorder rec;
    Hook<0x0C>(m, rec);
    platform::DisableInterrupts();
    m.pic().Pulse(4);  // IR4 is masked at first
    Boundaries(3);
    EXPECT_TRUE(rec.entered.empty());
    platform::OutPort(0x02, platform::InPort(0x02) & ~0x10);
    Boundaries(3);
    EXPECT_TRUE(rec.entered.empty()) << "IF is clear";
    platform::EnableInterrupts();
    EXPECT_TRUE(rec.entered.empty()) << "taken at the next boundary, not inside STI";
    platform::InPort(0x5F);
    EXPECT_EQ(rec.entered, std::vector<int>{0x0C});
    Boundaries(3);
    EXPECT_EQ(rec.entered.size(), 1u) << "one edge, one interrupt";
}

TEST(Pic8259, InServiceLevelHoldsLowerPriorityUntilEoi) {
    Machine m;
    Recorder rec;
    rec.eoi = false;
    Hook<0x0B>(m, rec);
    Hook<0x0D>(m, rec);
    platform::OutPort(0x02, 0x00);
    m.pic().Pulse(3);
    platform::InPort(0x5F);
    ASSERT_EQ(rec.entered, std::vector<int>{0x0B});
    EXPECT_EQ(m.pic().isr(), 0x08);
    m.pic().Pulse(5);  // lower priority than IR3 in service
    Boundaries(3);
    EXPECT_EQ(rec.entered.size(), 1u);
    // OCW3 selects the ISR for reading.
    platform::OutPort(0x00, 0x0B);
    EXPECT_EQ(platform::InPort(0x00), 0x08);
    platform::OutPort(0x00, 0x0A);
    EXPECT_EQ(platform::InPort(0x00), 0x20) << "IRR holds IR5";
    platform::OutPort(0x00, 0x20);  // non-specific EOI
    platform::InPort(0x5F);
    EXPECT_EQ(rec.entered, (std::vector<int>{0x0B, 0x0D}));
}

TEST(Pic8259, HigherPriorityNestsWhenTheHandlerEnablesInterrupts) {
    Machine m;
    Recorder low;
    low.sti = true;
    Recorder high;
    Hook<0x0D>(m, low);
    Hook<0x0A>(m, high);
    platform::OutPort(0x02, 0x00);
    // IR2 becomes pending while the IR5 handler runs with STI.
    m.memory().SetVector(0x0D, m.entries().Define(
                                   kTestSegment, 0x300,
                                   [](void* p, platform::Regs&) {
                                       auto* rec = static_cast<Recorder*>(p);
                                       rec->entered.push_back(0x0D);
                                       Machine::Current().pic().Pulse(2);
                                       platform::EnableInterrupts();
                                       platform::InPort(0x5F);
                                       rec->entered.push_back(-0x0D);
                                       platform::OutPort(0x00, 0x20);
                                   },
                                   &low));
    m.pic().Pulse(5);
    platform::InPort(0x5F);
    EXPECT_EQ(low.entered, (std::vector<int>{0x0D, -0x0D}));
    EXPECT_EQ(high.entered, std::vector<int>{0x0A});
    EXPECT_EQ(m.pic().isr(), 0x00) << "each handler's EOI cleared its own level";
}

// OCW2: a specific EOI ends its own level, in service or not, and nothing
// else; a non-specific one ends the highest level in service.
TEST(Pic8259, SpecificEoiEndsOnlyItsLevel) {
    pc98::Pic8259 pic(0x00);
    for (int irq : {5, 2}) {
        pic.Pulse(irq);
        pic.Acknowledge();
    }
    ASSERT_EQ(pic.isr(), 0x24);
    pic.WriteA0(0x63);  // IR3: not in service
    EXPECT_EQ(pic.isr(), 0x24);
    pic.WriteA0(0x65);
    EXPECT_EQ(pic.isr(), 0x04) << "IR5 ended below IR2";
    pic.WriteA0(0x62);
    pic.WriteA0(0x62);
    EXPECT_EQ(pic.isr(), 0x00) << "twice is once";
    pic.Pulse(5);
    pic.Acknowledge();
    pic.WriteA0(0x20);
    EXPECT_EQ(pic.isr(), 0x00);
}

// The chip alone, at ports 0-3: what the board reads and is told.
struct PpiBoard : pc98::Ppi8255::Wiring {
    uint8_t inputs[3] = {0xA5, 0x5A, 0xC3};
    std::vector<std::pair<int, uint8_t>> told;
    uint8_t Input(pc98::Ppi8255::Port p) override { return inputs[p]; }
    void Output(pc98::Ppi8255::Port p, uint8_t v) override { told.emplace_back(p, v); }
};

TEST(Ppi8255, ModeSetsDirectionsAndClearsTheOutputs) {
    using P = pc98::Ppi8255;
    PpiBoard board;
    P ppi(board);
    EXPECT_EQ(ppi.In(P::kPortA), 0xA5) << "every port an input after reset";
    ppi.Out(P::kPortA, 0x11);
    EXPECT_TRUE(board.told.empty()) << "an input port's latch drives nothing";
    ppi.Out(P::kControl, 0x88);  // A out, C upper in, B out, C lower out
    using Told = std::vector<std::pair<int, uint8_t>>;
    EXPECT_EQ(board.told, (Told{{P::kPortA, 0}, {P::kPortB, 0}, {P::kPortC, 0}}));
    EXPECT_EQ(ppi.In(P::kPortA), 0x00) << "the mode word cleared the latch";
    board.told.clear();
    ppi.Out(P::kPortC, 0x3C);
    EXPECT_EQ(ppi.In(P::kPortC), 0xCC) << "upper half from the pins, lower half from the latch";
    ppi.Out(P::kControl, 0x03);  // bit set/reset: bit 1 on
    ppi.Out(P::kControl, 0x05);  // bit 2 on: already on
    ppi.Out(P::kControl, 0x04);  // bit 2 off
    ppi.Out(P::kPortC, 0x3A);    // the same latch again
    EXPECT_EQ(board.told, (Told{{P::kPortC, 0x3C}, {P::kPortC, 0x3E}, {P::kPortC, 0x3A}}))
        << "a write that changes nothing tells the board nothing";
    board.told.clear();
    ppi.Out(P::kControl, 0x9B);
    EXPECT_TRUE(board.told.empty()) << "all inputs: nothing driven";
    EXPECT_EQ(ppi.In(P::kPortC), 0xC3);
}

TEST(SystemBoard, PortCDrivesBuzzerAndReceiveEnable) {
    Machine m;
    EXPECT_FALSE(m.buzzer().on());
    platform::OutPort(0x37, 0x06);
    EXPECT_TRUE(m.buzzer().on());
    EXPECT_EQ(platform::InPort(0x35) & 0x08, 0);
    m.clock().AdvanceBy(5 * kMillisecond);
    platform::OutPort(0x37, 0x07);
    EXPECT_FALSE(m.buzzer().on());
    ASSERT_EQ(m.buzzer().log().size(), 2u);
    EXPECT_TRUE(m.buzzer().log()[0].on);
    EXPECT_FALSE(m.buzzer().log()[1].on);
    EXPECT_GE(m.buzzer().log()[1].at - m.buzzer().log()[0].at, 5 * kMillisecond);

    platform::OutPort(0x37, 0x01);
    EXPECT_EQ(m.channel(0).interrupt_enables() & 0x01, 0x01);
    platform::OutPort(0x37, 0x00);
    EXPECT_EQ(m.channel(0).interrupt_enables() & 0x01, 0x00);
    platform::OutPort(0x35, static_cast<uint8_t>(platform::InPort(0x35) | 0x01));
    EXPECT_EQ(m.channel(0).interrupt_enables() & 0x01, 0x01);
}

// The board decodes eight address bits: a write-only register, a port no
// device answers and any port above FFh read FFh and take nothing.
TEST(SystemBoard, WriteOnlyUnmappedAndWidePortsFloatHigh) {
    Machine m;
    const uint8_t port_c = platform::InPort(0x35);
    ASSERT_NE(port_c, 0xFF);
    for (uint16_t port : {0x37, 0x64, 0x5F, 0x135, 0x100}) EXPECT_EQ(platform::InPort(port), 0xFF) << port;
    for (uint16_t port : {0x5F, 0x135}) platform::OutPort(port, 0x00);
    EXPECT_EQ(platform::InPort(0x35), port_c) << "no write reached port C";
    EXPECT_FALSE(m.buzzer().on());
}

TEST(SystemBoard, PortBCarrierDetectIsLowWhileTheCableHasCarrier) {
    Machine m;
    EXPECT_EQ(platform::InPort(0x33) & 0x20, 0x20) << "nothing plugged in";
    testing_support::ScriptedCable cable;
    std::string error;
    ASSERT_TRUE(m.Plug(0, &cable, error));
    EXPECT_EQ(platform::InPort(0x33) & 0x20, 0x00);
    cable.SetCarrier(false);
    EXPECT_EQ(platform::InPort(0x33) & 0x20, 0x20);
    EXPECT_TRUE(m.channel(0).connected()) << "it was there: the far end came and went";
    m.Plug(0, nullptr, error);

    // A cable whose far end has not come yet has not connected.
    ASSERT_TRUE(m.Plug(0, &cable, error));
    EXPECT_FALSE(m.channel(0).connected());
    cable.SetCarrier(true);
    cable.SetCarrier(false);
    EXPECT_TRUE(m.channel(0).connected());
    m.Plug(0, nullptr, error);
}

TEST(CrtcVsync, OneInterruptPerArmingAtTheNextBlank) {
    Machine m;
    Recorder rec;
    Hook<0x0A>(m, rec);
    platform::OutPort(0x02, platform::InPort(0x02) & ~0x04);
    m.IdleStep(m.now() + 100 * kMillisecond);
    while (m.now() < 100 * kMillisecond) m.IdleStep(100 * kMillisecond);
    EXPECT_TRUE(rec.entered.empty()) << "not armed";
    EXPECT_GE(m.vsync().blanks(), 5u);

    platform::OutPort(0x64, 0);
    const Nanos armed_at = m.now();
    while (m.now() < armed_at + 200 * kMillisecond) m.IdleStep(armed_at + 200 * kMillisecond);
    EXPECT_EQ(rec.entered.size(), 1u);

    // Re-armed from the handler: one a period, 56.42 Hz.
    m.memory().SetVector(0x0A, m.entries().Define(kTestSegment, 0x400,
                                                   [](void* p, platform::Regs&) {
                                                       static_cast<Recorder*>(p)->entered.push_back(0x0A);
                                                       platform::OutPort(0x00, 0x20);
                                                       platform::OutPort(0x64, 0);
                                                   },
                                                   &rec));
    rec.entered.clear();
    platform::OutPort(0x64, 0);
    const Nanos start = m.now();
    while (m.now() < start + 1000 * kMillisecond) m.IdleStep(start + 1000 * kMillisecond);
    EXPECT_GE(rec.entered.size(), 56u);
    EXPECT_LE(rec.entered.size(), 57u);
}

// The GDC's status shows each vertical sync for its length, armed or not.
TEST(CrtcVsync, TheGdcStatusShowsEachSyncWhetherItInterruptsOrNot) {
    Machine m;
    using V = pc98::CrtcVsync;
    auto in_sync = [] { return (platform::InPort(0x60) & 0x20) != 0; };
    EXPECT_EQ(platform::InPort(0x60), 0x04) << "no sync yet, the FIFO empty";
    for (int frame = 1; frame <= 3; ++frame) {
        const Nanos start = frame * V::kPeriod;
        m.clock().AdvanceTo(start - kMicrosecond);
        m.clock().RunDue();
        EXPECT_FALSE(in_sync()) << frame;
        m.clock().AdvanceTo(start);
        m.clock().RunDue();
        EXPECT_TRUE(in_sync()) << frame;
        m.clock().AdvanceTo(start + V::kSyncLength - 2 * kMicrosecond);
        EXPECT_TRUE(in_sync()) << frame;
        m.clock().AdvanceTo(start + V::kSyncLength);
        EXPECT_FALSE(in_sync()) << frame;
    }
    EXPECT_EQ(m.vsync().interrupts(), 0u) << "never armed";
}

TEST(CrtcVsync, KeyboardSenseBiosCallLeavesItUnarmed) {
    Machine m;
    platform::OutPort(0x64, 0);
    EXPECT_TRUE(m.vsync().armed());
    platform::Regs r{};
    r.set_ah(0x01);
    platform::SoftwareInterrupt(0x18, r);
    EXPECT_FALSE(m.vsync().armed());
}

class UsartTest : public ::testing::Test {
protected:
    UsartTest() {
        pc98::MachineConfig c;
        c.bit_rate = 9600;  // 1,041,667 ns a byte
        m_ = std::make_unique<Machine>(c);
        std::string error;
        m_->Plug(0, &cable_, error);
    }
    ~UsartTest() override {
        std::string error;
        m_->Plug(0, nullptr, error);
    }
    void IdleUntil(Nanos t) {
        while (m_->now() < t) m_->IdleStep(t);
    }
    std::unique_ptr<Machine> m_;
    testing_support::ScriptedCable cable_;
};

TEST_F(UsartTest, BytesArriveOneEveryTenBitTimes) {
    const Nanos byte = m_->channel(0).byte_time();
    EXPECT_EQ(byte, 1'041'667);
    cable_.Queue("AB");
    const Nanos t0 = m_->now();
    IdleUntil(t0 + byte - kMicrosecond);
    EXPECT_EQ(platform::InPort(0x32) & 0x02, 0) << "still on the wire";
    IdleUntil(t0 + byte);
    EXPECT_EQ(platform::InPort(0x32) & 0x02, 0x02);
    EXPECT_EQ(platform::InPort(0x30), 'A');
    EXPECT_EQ(platform::InPort(0x32) & 0x02, 0);
    IdleUntil(t0 + 2 * byte);
    EXPECT_EQ(platform::InPort(0x30), 'B');
}

TEST_F(UsartTest, UnreadByteIsOverrunAndErrorResetClearsIt) {
    cable_.Queue("12");
    IdleUntil(m_->now() + 3 * m_->channel(0).byte_time());
    EXPECT_EQ(platform::InPort(0x32) & 0x38, 0x10);
    EXPECT_EQ(platform::InPort(0x30), '2') << "the new character overwrote the old";
    platform::OutPort(0x32, 0x37);
    EXPECT_EQ(platform::InPort(0x32) & 0x38, 0);
}

TEST_F(UsartTest, RtsOffStopsDeliveryAfterTheByteOnTheWire) {
    cable_.Queue("xyz");
    m_->IdleStep(m_->now() + 1);  // the first byte starts
    platform::OutPort(0x32, 0x17);  // RTS off
    IdleUntil(m_->now() + 5 * m_->channel(0).byte_time());
    EXPECT_EQ(platform::InPort(0x30), 'x');
    EXPECT_EQ(platform::InPort(0x32) & 0x02, 0) << "nothing more while RTS is off";
    EXPECT_EQ(cable_.queued(), 2u);
    platform::OutPort(0x32, 0x37);
    IdleUntil(m_->now() + m_->channel(0).byte_time());
    EXPECT_EQ(platform::InPort(0x30), 'y');
}

TEST_F(UsartTest, ResetModeCommandSequenceAndTransmitTiming) {
    platform::OutPort(0x32, 0x40);  // internal reset
    EXPECT_TRUE(m_->channel(0).usart().expecting_mode());
    EXPECT_FALSE(m_->channel(0).usart().rts());
    platform::OutPort(0x32, 0x4E);
    EXPECT_EQ(m_->channel(0).usart().mode(), 0x4E);
    platform::OutPort(0x32, 0x37);
    EXPECT_TRUE(m_->channel(0).usart().rts());
    EXPECT_TRUE(m_->channel(0).usart().dtr());

    EXPECT_EQ(platform::InPort(0x32) & 0x05, 0x05) << "TxRDY and TxEMPTY";
    const Nanos t0 = m_->now();
    platform::OutPort(0x30, 'a');
    EXPECT_EQ(platform::InPort(0x32) & 0x05, 0x01) << "holding register free, shift register busy";
    platform::OutPort(0x30, 'b');
    EXPECT_EQ(platform::InPort(0x32) & 0x01, 0x00) << "both full";
    IdleUntil(t0 + 2 * m_->channel(0).byte_time() + 10 * kMicrosecond);
    ASSERT_EQ(cable_.sent().size(), 2u);
    EXPECT_EQ(cable_.SentBytes(), "ab");
    EXPECT_EQ(cable_.sent()[1].at - cable_.sent()[0].at, m_->channel(0).byte_time());
    EXPECT_EQ(platform::InPort(0x32) & 0x05, 0x05);
}

// DTR held off hangs the line up, as a modem does; the moment of the
// 8251's reset does not, nor DTR that was never on.
TEST_F(UsartTest, DtrHeldOffHangsUp) {
    const Nanos hang_up = pc98::SerialChannel::kDtrHangUpTime;
    IdleUntil(m_->now() + 2 * hang_up);
    EXPECT_EQ(cable_.hang_ups(), 0) << "DTR off since the start";
    for (uint8_t b : {0x00, 0x00, 0x00, 0x40, 0x4E, 0x37}) platform::OutPort(0x32, b);
    IdleUntil(m_->now() + 2 * hang_up);
    EXPECT_EQ(cable_.hang_ups(), 0) << "a reset";
    platform::OutPort(0x32, 0x35);  // DTR off
    IdleUntil(m_->now() + hang_up - 10 * kMicrosecond);
    platform::OutPort(0x32, 0x37);
    IdleUntil(m_->now() + 2 * hang_up);
    EXPECT_EQ(cable_.hang_ups(), 0) << "back on in time";
    platform::OutPort(0x32, 0x35);
    IdleUntil(m_->now() + hang_up);
    EXPECT_EQ(cable_.hang_ups(), 1);
    EXPECT_EQ(m_->channel(0).dtr_hang_ups(), 1);
    EXPECT_FALSE(m_->channel(0).carrier());
}

// The mode byte frames each character: a start bit, the data bits, parity
// and the stop bits, at the rate the line was set to for the x16 factor.
// Fewer than 8 data bits cut the high bits both ways. Any mode but 8N1 x16
// is a --trace line.
TEST(SerialChannelMode, TheModeByteTimesAndCutsEachCharacter) {
    struct Case {
        uint8_t mode;
        Nanos byte_time;  // at 9600 bps
        uint8_t received;  // of C1h
        uint8_t sent;      // of FFh
        const char* trace;
    } cases[] = {
        {0x4E, 1'041'667, 0xC1, 0xFF, nullptr},
        {0x7A, 1'041'667, 0x41, 0x7F, "channel 0: 8251 mode 7Ah, 7E1 x16: 1041667 ns a character"},
        {0xFE, 1'250'000, 0xC1, 0xFF, "8E2 x16"},
        {0x9E, 1'197'917, 0xC1, 0xFF, "8O1.5 x16"},
        {0x4F, 4'166'667, 0xC1, 0xFF, "8N1 x64"},
        {0x42, 729'167, 0x01, 0x1F, "5N1 x16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        char* text = nullptr;
        std::size_t size = 0;
        std::FILE* trace = open_memstream(&text, &size);
        pc98::MachineConfig config;
        config.bit_rate = 9600;
        config.trace = trace;
        {
            Machine m(config);
            testing_support::ScriptedCable cable;
            std::string error;
            ASSERT_TRUE(m.Plug(0, &cable, error));
            for (uint8_t b : {uint8_t{0x00}, uint8_t{0x00}, uint8_t{0x00}, uint8_t{0x40}, c.mode, uint8_t{0x37}})
                platform::OutPort(0x32, b);
            EXPECT_EQ(m.channel(0).byte_time(), c.byte_time);
            cable.Queue("\xC1");
            const Nanos t0 = m.now();
            while (m.now() < t0 + c.byte_time - kMicrosecond) m.IdleStep(t0 + c.byte_time - kMicrosecond);
            EXPECT_EQ(platform::InPort(0x32) & 0x02, 0) << "still on the wire";
            while (m.now() < t0 + c.byte_time) m.IdleStep(t0 + c.byte_time);
            EXPECT_EQ(platform::InPort(0x30), c.received);
            platform::OutPort(0x30, 0xFF);
            while (m.now() < t0 + 3 * c.byte_time) m.IdleStep(t0 + 3 * c.byte_time);
            EXPECT_EQ(cable.SentBytes(), std::string(1, static_cast<char>(c.sent)));
            m.Plug(0, nullptr, error);
        }
        std::fclose(trace);
        const std::string lines(text, size);
        std::free(text);
        if (c.trace) {
            EXPECT_NE(lines.find(c.trace), std::string::npos) << lines;
        } else {
            EXPECT_EQ(lines.find("8251"), std::string::npos) << lines;
        }
    }
}

// The chip alone: which output pins change, in what order, for each step.
struct PinLog : pc98::Usart8251::Pins {
    std::string log;
    void Add(const char* pin, bool on) { log += std::string(on ? "+" : "-") + pin + " "; }
    void TxRdy(bool on) override { Add("TxRDY", on); }
    void RxRdy(bool on) override { Add("RxRDY", on); }
    void TxEmpty(bool on) override { Add("TxEMPTY", on); }
    void Rts(bool on) override { Add("RTS", on); }
    void Dtr(bool on) override { Add("DTR", on); }
    void TxD(uint8_t c) override { log += std::string("TxD:") + static_cast<char>(c) + " "; }
};

TEST(Usart8251, OutputPinsChangeAsTheChipDrivesThem) {
    PinLog pins;
    pc98::Usart8251 usart(pins);
    auto step = [&](auto action) {
        pins.log.clear();
        action();
        return pins.log;
    };
    EXPECT_EQ(step([&] { usart.SetCts(true); }), "+TxRDY ") << "nothing plugged in: CTS was off";
    EXPECT_EQ(step([&] { usart.WriteData('a'); }), "-TxRDY -TxEMPTY TxD:a +TxRDY ")
        << "WR resets TxRDY; the idle shift register takes the character at once";
    EXPECT_EQ(step([&] { usart.WriteData('b'); }), "-TxRDY ") << "held behind the shifting one";
    EXPECT_EQ(step([&] { usart.CharacterSent(); }), "TxD:b +TxRDY ");
    EXPECT_EQ(step([&] { usart.CharacterSent(); }), "+TxEMPTY ");
    EXPECT_EQ(step([&] { usart.Receive('x'); }), "+RxRDY ");
    EXPECT_EQ(step([&] { usart.Receive('y'); }), "") << "an overrun leaves RxRDY up";
    EXPECT_EQ(step([&] { EXPECT_EQ(usart.ReadData(), 'y'); }), "-RxRDY ");
    EXPECT_EQ(step([&] { usart.ReadData(); }), "");
    EXPECT_EQ(step([&] { usart.WriteControl(0x17); }), "-RTS ");
    EXPECT_EQ(step([&] { usart.WriteControl(0x17); }), "") << "a command that changes no pin";
    EXPECT_EQ(step([&] { usart.WriteControl(0x36); }), "-TxRDY +RTS ") << "TxEN off masks TxRDY";
    EXPECT_EQ(step([&] { usart.WriteData('c'); }), "-TxEMPTY ") << "held while TxEN is off";
    EXPECT_EQ(step([&] { usart.WriteControl(0x37); }), "TxD:c +TxRDY ");
    EXPECT_EQ(step([&] { usart.WriteData('d'); }), "-TxRDY ");
    EXPECT_EQ(step([&] { usart.SetCts(false); }), "") << "TxRDY is already down";
    EXPECT_EQ(step([&] { usart.CharacterSent(); }), "TxD:d ") << "written while CTS was on: it goes out";
    EXPECT_EQ(step([&] { usart.CharacterSent(); }), "+TxEMPTY ") << "but TxRDY stays down without CTS";
    EXPECT_EQ(step([&] { usart.WriteData('e'); }), "-TxEMPTY ") << "held: CTS is off";
    EXPECT_EQ(usart.ReadStatus() & 0x01, 0) << "the status bit: the holding register is full";
    EXPECT_EQ(step([&] { usart.SetCts(true); }), "TxD:e +TxRDY ");
    usart.CharacterSent();
    EXPECT_EQ(step([&] { usart.WriteControl(0x40); }), "-TxRDY -RTS -DTR ") << "internal reset";
    EXPECT_EQ(step([&] { usart.WriteControl(0x4E); }), "") << "the mode byte";
    EXPECT_EQ(step([&] { usart.Receive('z'); }), "") << "the receiver is off after a reset";
    EXPECT_EQ(step([&] { usart.WriteControl(0x02); }), "+DTR ");
}

TEST_F(UsartTest, ReceiveInterruptNeedsTheEnableBitAndTheMask) {
    Recorder rec;
    rec.eoi = true;
    m_->memory().SetVector(0x0C, m_->entries().Define(kTestSegment, 0x500,
                                                       [](void* p, platform::Regs&) {
                                                           static_cast<Recorder*>(p)->entered.push_back(
                                                               platform::InPort(0x30));
                                                           platform::OutPort(0x00, 0x20);
                                                       },
                                                       &rec));
    platform::OutPort(0x02, platform::InPort(0x02) & ~0x10);
    cable_.Queue("Q");
    IdleUntil(m_->now() + 2 * m_->channel(0).byte_time());
    EXPECT_TRUE(rec.entered.empty()) << "RXRE is off";
    platform::OutPort(0x37, 0x01);
    platform::InPort(0x5F);
    EXPECT_EQ(rec.entered, std::vector<int>{'Q'});
}

TEST(ExtensionChannel, ControlPortIsAPlainMaskRegisterAndReadsSignals) {
    Machine m;
    testing_support::ScriptedCable cable;
    std::string error;
    ASSERT_TRUE(m.Plug(2, &cable, error));
    platform::OutPort(0xB2, 0x01);
    platform::OutPort(0xB2, 0x04);
    platform::OutPort(0xB2, 0x02);
    EXPECT_EQ(m.channel(2).interrupt_enables(), 0x02) << "no bit set/reset: the last byte is the mask";
    platform::OutPort(0xB2, 0x01);
    EXPECT_EQ(m.channel(2).interrupt_enables(), 0x01);
    EXPECT_EQ(platform::InPort(0xB2) & 0x20, 0x00);
    cable.Queue("z");
    while (m.now() < 2 * m.channel(2).byte_time()) m.IdleStep(2 * m.channel(2).byte_time());
    EXPECT_EQ(platform::InPort(0xB9), 'z');
    m.Plug(2, nullptr, error);
}

TEST(Keyboard, ChordReachesTheShiftByteThroughInt09) {
    Machine m;
    m.keyboard().Hold(*pc98::ParseChord("shift+ctrl+grph"));
    while (m.now() < 10 * kMillisecond) m.IdleStep(10 * kMillisecond);
    EXPECT_EQ(platform::PeekByte(0, 0x053A), pc98::kShiftBit | pc98::kCtrlBit | pc98::kGrphBit);
    m.keyboard().Hold(*pc98::ParseChord("CAPS+SHIFT"));
    while (m.now() < 20 * kMillisecond) m.IdleStep(20 * kMillisecond);
    EXPECT_EQ(platform::PeekByte(0, 0x053A), pc98::kShiftBit | pc98::kCapsBit);
    m.keyboard().Hold({});
    while (m.now() < 30 * kMillisecond) m.IdleStep(30 * kMillisecond);
    EXPECT_EQ(platform::PeekByte(0, 0x053A), 0) << "CAPS locks on the keyboard: up is unlocked";
    EXPECT_FALSE(pc98::ParseChord("SHIFT+ALT").has_value());
}

TEST(VirtualTime, PortAccessesCost) {
    Machine m;
    const Nanos t0 = m.now();
    for (int i = 0; i < 100; ++i) platform::InPort(0x5F);
    EXPECT_EQ(m.now() - t0, 100 * Machine::kPortAccessCost);
}

TEST(VirtualTime, FreeModeIdleJumpsToTheNextEvent) {
    Machine m;
    m.IdleStep(pc98::kSecond);
    EXPECT_EQ(m.now(), pc98::CrtcVsync::kPeriod) << "the first blank is the next event";
    m.IdleStep(m.now() + 10);
    EXPECT_EQ(m.now(), pc98::CrtcVsync::kPeriod + 10) << "never past the deadline";
}

// A test's function runs at the n-th platform-call boundary, and counting
// them moves no event: idle time still jumps to the next one.
TEST(VirtualTime, ATestsFunctionRunsAtItsBoundaryAndTimeMovesAsWithoutIt) {
    static int calls, ran_at;
    for (uint64_t n : {1, 2, 7}) {
        SCOPED_TRACE(n);
        Machine m;
        ran_at = 0;
        m.test().AtBoundary(n, [](void*) { ran_at = calls; }, nullptr);
        for (calls = 1; calls <= 10; ++calls) platform::InPort(0x5F);
        EXPECT_EQ(ran_at, static_cast<int>(n)) << "once, at the call with that boundary";
    }
    Machine m;
    m.test().AtBoundary(1000, [](void*) {}, nullptr);
    m.IdleStep(pc98::kSecond);
    EXPECT_EQ(m.now(), pc98::CrtcVsync::kPeriod) << "the first blank is still the next event";
}

// STI; HLT: time passes until the next interrupt is taken, however many
// events that do not interrupt come before it; with interrupts disabled
// the machine would stop for good.
TEST(VirtualTime, HaltWaitsUntilAnInterruptIsTaken) {
    Machine m;
    Recorder rec;
    Hook<0x09>(m, rec);
    m.keyboard().Press(0x1D);
    platform::DisableInterrupts();
    platform::WaitForInterrupt();
    EXPECT_EQ(rec.entered, std::vector<int>{0x09});
    EXPECT_GE(m.now(), pc98::Keyboard::kCodeInterval) << "past the vsync blanks before it";
    EXPECT_LT(m.now(), pc98::Keyboard::kCodeInterval + 10 * kMicrosecond) << "and no further";
    EXPECT_TRUE(platform::InterruptsEnabled());
    platform::DisableInterrupts();
    EXPECT_THROW(m.Halt(), pc98::x86::GuestFault) << "HLT with interrupts disabled";
}

TEST(VirtualTime, RealCableIsRefusedInFreeTime) {
    struct RealCable : testing_support::ScriptedCable {
        bool RealTime() const override { return true; }
    } cable;
    Machine m;
    std::string error;
    EXPECT_FALSE(m.Plug(0, &cable, error));
    EXPECT_NE(error.find("paced"), std::string::npos);
}

}  // namespace
