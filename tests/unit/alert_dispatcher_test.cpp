// The completion alert on the buzzer and the attribute plane, and the
// dispatcher's handling of the download path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/alert.h"
#include "kernel/resident_image.h"
#include "pc98/machine.h"
#include "platform/cpu.h"
#include "tests/support/bkr_fixture.h"

namespace {

using pc98::kMillisecond;
using pc98::kSecond;
using pc98::Memory;
using testing_support::BkrMachine;

// Under BKR's vsync handler: samples a cell's attribute while the buzzer sounds.
struct FlashProbe {
    static inline platform::FarPtr bios;
    static inline std::vector<uint8_t> during;
};

TEST(Alert, FlashesTheWholeAttributePlaneOnceAndRestoresEveryWord) {
    BkrMachine m;
    pc98::Machine& mm = m.machine();
    Memory& mem = mm.memory();
    // A pattern over all 4,096 attribute words, beyond the visible screen too.
    for (uint32_t i = 0; i < 4096; ++i)
        mem.SetWord(Memory::Linear(0xA200, static_cast<uint16_t>(i * 2)), static_cast<uint16_t>(i * 7919));
    FlashProbe::bios = mem.Vector(0x0A);
    mem.SetVector(0x0A, mm.cpu().DefineEntry(0x6000, 0, [](void*, platform::Regs& r) {
        pc98::Machine& mc = pc98::Machine::Current();
        if (mc.buzzer().on()) FlashProbe::during.push_back(mc.memory().Byte(Memory::Linear(0xA200, 200)));
        platform::CallInterruptHandler(FlashProbe::bios, r);
    }, nullptr));
    m.Run("BKR C:\\");
    FlashProbe::during.clear();
    m.Request('Z');  // no cable: the download fails at once, and still ends with the alert
    ASSERT_TRUE(m.bkr().IdleUntilDone(30 * kSecond));

    // The status line (row 0, columns 0-31) was drawn over the pattern; the
    // rest is as it was.
    for (uint32_t i = 0; i < 4096; ++i)
        ASSERT_EQ(mem.Word(Memory::Linear(0xA200, static_cast<uint16_t>(i * 2))),
                  i < 32 ? 0x00C1 : static_cast<uint16_t>(i * 7919)) << "word " << i;
    const auto& log = mm.buzzer().log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_FALSE(mm.buzzer().on());
    // 20,480 passes of the counted loop and the two sweeps.
    EXPECT_GE(log[1].at - log[0].at, 40 * kMillisecond);
    EXPECT_LE(log[1].at - log[0].at, 80 * kMillisecond);
    ASSERT_FALSE(FlashProbe::during.empty()) << "ticks went on during the alert";
    const uint8_t original = static_cast<uint8_t>((100 * 7919) & 0xFF);
    for (uint8_t a : FlashProbe::during) EXPECT_EQ(a, original ^ 0x04) << "reverse video while it sounds";
}

TEST(Dispatcher, DownloadPathEndsInABackslash) {
    struct Case {
        const char* path;
        const char* after;
    } cases[] = {
        {"C:\\DL", "C:\\DL\\"},
        {"C:\\DL\\", "C:\\DL\\"},
        {"A:", "A:\\"},
        {"", "\\"},
        // A trail byte 5Ch already ends the path in a backslash byte.
        {"C:\\\x95\x5C", "C:\\\x95\x5C"},
    };
    for (const Case& c : cases) {
        BkrMachine m;
        m.Run("BKR C:\\");
        m.Request('D', c.path);
        m.Request('Z');
        ASSERT_TRUE(m.bkr().IdleUntilDone(30 * kSecond));
        EXPECT_EQ(std::string(m.Resident()->Transfer.DownloadPath.view()), c.after) << c.path;
    }
}

TEST(Dispatcher, TaskBodyClearsTheRequestFieldsAndRecordsTheOutcome) {
    BkrMachine m;
    m.Run("BKR C:\\");
    m.Request('Z');
    ASSERT_TRUE(m.bkr().IdleUntilDone(30 * kSecond));
    const bkr::TransferState& ts = m.Resident()->Transfer;
    EXPECT_EQ(ts.ProtocolCode, 0);
    EXPECT_TRUE(ts.DisplayName.empty());
    EXPECT_TRUE(ts.RequestedName.empty());
    EXPECT_EQ(ts.Outcome, bkr::DownloadOutcome::Failed) << "no carrier";
}

}  // namespace
