// BKRC, BKR's client at the DOS prompt: each command line makes the
// request it names (and only that one), prints what it did and ends with
// the exit code a batch file tests. Both builds of BKRC, against both
// builds of BKR.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "cli/machine_programs.h"
#include "cli/script.h"
#include "programs/client/bkrc_program.h"
#include "programs/client/bkrc_texts.h"
#include "resident/8_program/startup.h"
#include "resident/8_program/texts.h"
#include "tests/support/bkr_fixture.h"

namespace {

using testing_support::Bkr;
using testing_support::BkrMachine;

enum class Bkrc { BuiltIn, Exe };
void PrintTo(Bkrc b, std::ostream* os) { *os << (b == Bkrc::Exe ? "BKRC.EXE" : "built-in BKRC"); }

std::string Text(const uint8_t* dollar_text) {
    std::string s;
    for (const uint8_t* p = dollar_text; *p != '$'; ++p) s += static_cast<char>(*p);
    return s;
}

// A request that reached the handler below BKR on INT 2Fh, which BKR
// passes every request on to but the install check and the busy query.
struct Seen {
    uint8_t code;
    std::string text;  // at DS:SI, up to its NUL or CR
    uint8_t dl;
    bool operator==(const Seen&) const = default;
};
void PrintTo(const Seen& s, std::ostream* os) { *os << s.code << " \"" << s.text << "\" DL=" << int(s.dl); }

class Below {
public:
    explicit Below(pc98::Machine& m) : machine_(m) {
        m.memory().SetVector(0x2F, m.entries().Define(0x6000, 0, &Below::Handler, this));
    }
    std::vector<Seen> seen;

private:
    static void Handler(void* self, platform::Regs& r) {
        auto& b = *static_cast<Below*>(self);
        if (r.ax != bkr::kSignatureAx || r.bx != bkr::kSignatureBx) return;
        std::string text;
        for (uint16_t i = 0; i < 200; ++i) {
            const uint8_t c = b.machine_.memory().Byte(pc98::Memory::Linear(r.ds, static_cast<uint16_t>(r.si + i)));
            if (c == 0 || c == '\r') break;
            text += static_cast<char>(c);
        }
        b.seen.push_back({r.dh(), text, r.dl()});
    }
    pc98::Machine& machine_;
};

std::vector<uint8_t> BkrcExe() {
    std::ifstream in(BKRC_EXE_PATH, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " BKRC_EXE_PATH);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A machine with BKR and BKRC of the builds asked for.
struct Machine {
    Machine(Bkr bkr, Bkrc bkrc) : m(bkr), below(m.machine()), bkrc(bkrc), bkr(bkr) {
        if (bkrc == Bkrc::Exe) m.machine().dos().RegisterImage("BKRC", BkrcExe());
    }
    void InstallBkr() { m.Run("BKR C:\\DL"); }
    // Runs BKRC's command line; what it printed and its exit code.
    std::pair<std::string, int> Run(const std::string& line) {
        below.seen.clear();
        const uint64_t before = m.machine().x86().instructions();
        const pc98::dos::RunResult run = m.fg().Run(line);
        EXPECT_TRUE(run.found) << line;
        // BKRC.EXE ran on the x86 core; the built-in BKRC ran none of it
        // (BKR.EXE answers there).
        const uint64_t ran = m.machine().x86().instructions() - before;
        if (bkrc == Bkrc::Exe) {
            EXPECT_GT(ran, 0u) << line;
        } else if (bkr == Bkr::BuiltIn) {
            EXPECT_EQ(ran, 0u) << line;
        }
        return {m.Console(), run.exit_code};
    }
    BkrMachine m;
    Below below;
    Bkrc bkrc;
    Bkr bkr;
};

struct Case {
    std::string line;
    bool busy;              // a download runs when the line is typed
    int exit_code;
    const uint8_t* said;    // the text it printed first
    std::vector<Seen> requests;
};
void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.line << '"' << (c.busy ? " while busy" : ""); }

using programs::kBkrcBadArgument;
using programs::kBkrcBusy;
using programs::kBkrcDone;

const Case kCases[] = {
    {"BKRC", false, kBkrcDone, programs::kBkrcIdleText, {}},
    {"BKRC", true, kBkrcBusy, programs::kBkrcBusyText, {}},
    {"BKRC Z", false, kBkrcDone, programs::kBkrcStartedText, {{'Z', "", 0}}},
    {"BKRC t", false, kBkrcDone, programs::kBkrcStartedText, {{'T', "", 0}}},
    {"BKRC Y", false, kBkrcDone, programs::kBkrcStartedText, {{'Y', "", 0}}},
    {"BKRC V", false, kBkrcDone, programs::kBkrcStartedText, {{'V', "", 0}}},
    {"BKRC X FOO.BIN", false, kBkrcDone, programs::kBkrcStartedText, {{'X', "FOO.BIN", 0}}},
    {"BKRC  k   BAR.BIN  ", false, kBkrcDone, programs::kBkrcStartedText, {{'K', "BAR.BIN", 0}}},
    {"BKRC Z", true, kBkrcBusy, programs::kBkrcRefusedText, {}},
    {"BKRC X FOO.BIN", true, kBkrcBusy, programs::kBkrcRefusedText, {}},
    {"BKRC N My Host  ", false, kBkrcDone, programs::kBkrcHostText, {{'N', "My Host", 0}}},
    {"BKRC N \x8A\xBF\x8E\x9A\x83z\x83X\x83g", true, kBkrcDone, programs::kBkrcHostText,
     {{'N', "\x8A\xBF\x8E\x9A\x83z\x83X\x83g", 0}}},
    {"BKRC D C:\\DL\\NEW\\", false, kBkrcDone, programs::kBkrcPathText, {{'D', "C:\\DL\\NEW\\", 0}}},
    {"BKRC W 40", false, kBkrcDone, programs::kBkrcVanLimitText, {{'W', "", 40}}},
    {"BKRC W 0", true, kBkrcDone, programs::kBkrcVanLimitText, {{'W', "", 0}}},
    {"BKRC R", true, kBkrcDone, programs::kBkrcAbortText, {{'R', "", 0}}},
    {"BKRC R", false, kBkrcDone, programs::kBkrcNotBusyText, {}},
    {"BKRC ?", false, kBkrcDone, programs::kBkrcUsageText, {}},
    {"BKRC /?", true, kBkrcDone, programs::kBkrcUsageText, {}},
    // Wrong command lines ask nothing.
    {"BKRC Q", false, kBkrcBadArgument, programs::kBkrcBadArgumentText, {}},
    {"BKRC ZMODEM", false, kBkrcBadArgument, programs::kBkrcBadArgumentText, {}},
    {"BKRC Z FOO", false, kBkrcBadArgument, programs::kBkrcBadArgumentText, {}},
    {"BKRC X", false, kBkrcBadArgument, programs::kBkrcBadArgumentText, {}},
    {"BKRC X A.BIN B.BIN", false, kBkrcBadArgument, programs::kBkrcBadArgumentText, {}},
    {"BKRC N   ", false, kBkrcBadArgument, programs::kBkrcBadArgumentText, {}},
    {"BKRC W 256", false, kBkrcBadArgument, programs::kBkrcBadArgumentText, {}},
    {"BKRC W -1", false, kBkrcBadArgument, programs::kBkrcBadArgumentText, {}},
    {"BKRC ? Z", false, kBkrcBadArgument, programs::kBkrcBadArgumentText, {}},
    // A folder BKR would not take (an 8.3 name after it would pass DOS's
    // 79 characters) is refused here, not left to be dropped unseen.
    {"BKRC D C:\\" + std::string(60, 'P') + "\\DL\\", false, kBkrcBadArgument, bkr::kPathTooLongText, {}},
};

bool StartsADownload(const Case& c) {
    for (const Seen& s : c.requests)
        if (std::string_view("ZTYVXK").find(static_cast<char>(s.code)) != std::string_view::npos) return true;
    return false;
}

class Command : public ::testing::TestWithParam<std::tuple<Bkr, Bkrc, Case>> {};

TEST_P(Command, MakesItsRequestPrintsWhatItDidAndEndsWithItsCode) {
    const auto& [bkr, bkrc, c] = GetParam();
    Machine m(bkr, bkrc);
    m.InstallBkr();
    if (c.busy) m.m.Request('Z');
    const auto [said, exit_code] = m.Run(c.line);
    EXPECT_EQ(exit_code, c.exit_code);
    EXPECT_EQ(said.substr(0, Text(c.said).size()), Text(c.said)) << said;
    if (c.said == programs::kBkrcBadArgumentText) {
        EXPECT_NE(said.find(Text(programs::kBkrcUsageText)), std::string::npos) << "and the usage";
    }
    EXPECT_EQ(m.below.seen, c.requests);
    // BKR is busy from a start request on, and only then.
    EXPECT_EQ(m.m.Request(3).al(), c.busy || StartsADownload(c) ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Both, Command,
                         ::testing::Combine(::testing::Values(Bkr::BuiltIn, Bkr::Exe),
                                            ::testing::Values(Bkrc::BuiltIn, Bkrc::Exe),
                                            ::testing::ValuesIn(kCases)));

class WithoutBkr : public ::testing::TestWithParam<Bkrc> {};

TEST_P(WithoutBkr, EveryRequestSaysBkrIsNotFoundAndAsksNothing) {
    Machine m(Bkr::BuiltIn, GetParam());
    for (const char* line : {"BKRC", "BKRC Z", "BKRC N HOST", "BKRC R"}) {
        const auto [said, exit_code] = m.Run(line);
        EXPECT_EQ(exit_code, programs::kBkrcNotResident) << line;
        EXPECT_EQ(said, Text(bkr::kNotFoundText)) << line;
        const std::vector<Seen> install_check{{1, "", 0}};
        EXPECT_EQ(m.below.seen, install_check) << line << ": the install check alone, unanswered";
    }
}

INSTANTIATE_TEST_SUITE_P(Both, WithoutBkr, ::testing::Values(Bkrc::BuiltIn, Bkrc::Exe));

// What BKRC asks, BKR does: the settings reach the resident copy's image.
TEST(Bkrc, SettingsReachTheResidentCopy) {
    Machine m(Bkr::BuiltIn, Bkrc::Exe);
    m.InstallBkr();
    m.Run("BKRC N BBS");
    m.Run("BKRC D C:\\IN\\");
    m.Run("BKRC W 20");
    m.Run("BKRC X DATA.BIN");
    const bkr::ResidentImage* im = m.m.Resident();
    ASSERT_TRUE(im);
    EXPECT_EQ(im->Transfer.Request.HostName.view(), "BBS");
    EXPECT_EQ(im->Transfer.Request.DownloadPath.view(), "C:\\IN\\");
    EXPECT_EQ(im->Transfer.Request.Van.VanLimit, 20);
    EXPECT_EQ(im->Transfer.Request.RequestedName.view(), "DATA.BIN");
    EXPECT_EQ(im->Transfer.Request.ProtocolCode, 'X');
}

// A script of bkr98 runs the built-in BKRC as a batch file would.
TEST(Bkrc, Bkr98ScriptRunsIt) {
    BkrMachine m;
    std::istringstream script("run BKR C:\\DL\nrun BKRC Z\nrequest 3\n");
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = ::open_memstream(&text, &size);
    EXPECT_EQ(cli::RunScript(script, "script", m.machine(), out, stderr), 0);
    std::fclose(out);
    const std::string said(text, size);
    std::free(text);
    EXPECT_NE(said.find(" \xE5\x8F\x97\xE4\xBF\xA1\xE3\x82\x92\xE4\xBE\x9D\xE9\xA0\xBC"), std::string::npos)
        << "\"受信を依頼\" in UTF-8: " << said;
    EXPECT_NE(said.find("AL=01\n"), std::string::npos) << said;
}

}  // namespace
