// The control interface as the README's table gives it to the authors of
// other communications programs: each request, made while BKR is idle and
// while a download runs, answers in the registers the table says, or is
// passed on to the INT 2Fh handler below BKR with the caller's registers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs/client/bkr_request.h"
#include "tests/support/bkr_fixture.h"

namespace {

using testing_support::Bkr;
using testing_support::BkrMachine;

// The handler under BKR's INT 2Fh: what reaches it, and its own answer.
constexpr uint16_t kBelowAnswer = 0x1111;
std::vector<platform::Regs> below;

enum class After { Idle, Busy, Removed };

struct Answer {
    bool passed_on;
    uint16_t ax, bx;  // when not passed on
    After after;      // what the busy query and the install check say next
};

struct Row {
    uint8_t dh;
    const char* text;  // at DS:SI
    uint8_t dl;
    Answer idle, busy;
};

constexpr Answer kPassedOnIdle{true, 0, 0, After::Idle};
constexpr Answer kPassedOnBusy{true, 0, 0, After::Busy};
constexpr Answer kStarts{true, 0, 0, After::Busy};
constexpr Answer kRefusedBusy{false, 0x0001, 0x6B52, After::Busy};

const Row kTable[] = {
    {'Z', "", 0, kStarts, kRefusedBusy},
    {'T', "", 0, kStarts, kRefusedBusy},
    {'Y', "", 0, kStarts, kRefusedBusy},
    {'V', "", 0, kStarts, kRefusedBusy},
    {'X', "FILE.BIN", 0, kStarts, kRefusedBusy},
    {'K', "FILE.BIN", 0, kStarts, kRefusedBusy},
    {'N', "MY-BBS", 0, kPassedOnIdle, kPassedOnBusy},
    {'D', "C:\\OTHER", 0, kPassedOnIdle, kPassedOnBusy},
    {'W', "", 20, kPassedOnIdle, kPassedOnBusy},
    {'R', "", 0, kPassedOnIdle, kPassedOnBusy},
    {0x01, "", 0, {false, 0x4A4A, 0x2A31, After::Idle}, {false, 0x4A4A, 0x2A31, After::Busy}},
    {0x02, "", 0, {true, 0, 0, After::Removed}, kPassedOnBusy},
    {0x03, "", 0, {false, 0x0000, 0x6B52, After::Idle}, {false, 0x0001, 0x6B52, After::Busy}},
    {'z', "", 0, kPassedOnIdle, kPassedOnBusy},
    {0x99, "", 0, kPassedOnIdle, kPassedOnBusy},
};

class ControlInterface : public ::testing::TestWithParam<Bkr> {};

TEST_P(ControlInterface, EachRequestAnswersAsTheReadmeTableSays) {
    for (const Row& row : kTable) {
        for (const bool busy : {false, true}) {
            SCOPED_TRACE(testing::Message() << "DH=" << std::hex << int(row.dh) << (busy ? ", busy" : ", idle"));
            BkrMachine m(GetParam());
            pc98::Machine& mm = m.machine();
            mm.memory().SetVector(0x2F, mm.entries().Define(0x6000, 0, [](void*, platform::Regs& r) {
                below.push_back(r);
                r.ax = kBelowAnswer;
            }, nullptr));
            m.Run("BKR C:\\DL");
            if (busy) {
                ASSERT_EQ(m.Request('Z').ax, kBelowAnswer);
            }
            below.clear();

            const platform::Regs entry = programs::BkrRequest(row.dh, m.fg().PutString(row.text), row.dl);
            const platform::Regs r = m.fg().Interrupt(programs::kBkrInterrupt, entry);
            const Answer& want = busy ? row.busy : row.idle;
            if (want.passed_on) {
                ASSERT_EQ(below.size(), 1u) << "passed on once";
                const platform::Regs& seen = below[0];
                EXPECT_EQ(seen.ax, entry.ax);
                EXPECT_EQ(seen.bx, entry.bx);
                EXPECT_EQ(seen.dx, entry.dx);
                EXPECT_EQ(seen.si, entry.si);
                EXPECT_EQ(seen.ds, entry.ds);
                EXPECT_EQ(r.ax, kBelowAnswer) << "the caller gets the next handler's answer";
            } else {
                EXPECT_TRUE(below.empty()) << "answered, not passed on";
                EXPECT_EQ(r.ax, want.ax);
                EXPECT_EQ(r.bx, want.bx);
                EXPECT_EQ(r.dx, entry.dx) << "DX as on entry";
                EXPECT_EQ(r.si, entry.si) << "SI as on entry";
            }
            switch (want.after) {
                case After::Idle: EXPECT_EQ(m.Request(programs::kBusyQuery).ax, 0x0000); break;
                case After::Busy: EXPECT_EQ(m.Request(programs::kBusyQuery).ax, 0x0001); break;
                case After::Removed: EXPECT_FALSE(m.Installed()); break;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, ControlInterface, ::testing::Values(Bkr::BuiltIn, Bkr::Exe));

}  // namespace
