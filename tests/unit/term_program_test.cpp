// TERM, the communications program, with BKR resident and a host at the
// far end of the line in this process, in free time, driven as a person
// drives it: at the machine's keyboard, through the keyboard BIOS, with
// its screen read back from the console. A session of text, typing and
// downloads, auto-started and asked for at the prompt, with the channel's
// vector TERM's own again after each; downloads cut short; the prompt's
// commands; the keys as the host gets them; the line hung up. Each with
// the built-in TERM and with TERM.EXE on the x86 core.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/status_reader.h"
#include "cli/term_keys.h"
#include "pc98/keyboard/key_layout.h"
#include "pc98/machine.h"
#include "pc98/ticker.h"
#include "peers/in_process_cable.h"
#include "programs/term/term_line.h"
#include "tests/support/download_session.h"
#include "tests/support/protocol_peers.h"
#include "tests/support/scripted_cable.h"

namespace {

using pc98::kMillisecond;
using pc98::kSecond;
using testing_support::DownloadSession;
using testing_support::Offered;

void Put(peers::Link& link, const std::string& text) {
    link.Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// A host as a BBS is one: a menu, a key, then a download or an echo of a
// typed line, and the menu again after a pause.
class MenuHost : public peers::Peer {
public:
    // Key '1', '2', ...: the sender of that entry; 'e': echoes a line.
    struct Entry {
        char code;  // the protocol's request letter
        std::vector<Offered> files;
    };
    // `pause`: how long after a download the menu comes again.
    explicit MenuHost(std::vector<Entry> entries, pc98::Nanos pause = 4 * kSecond)
        : entries_(std::move(entries)), pause_(pause) {}

    void Run(peers::Link& link) override {
        Menu(link);
        for (;;) {
            const int key = link.Read(60 * kSecond);
            if (key < 0 || key == 'q') break;
            if (key == 'e') {
                std::string line;
                for (int c; (c = link.Read(10 * kSecond)) >= 0 && c != '\r';) line += static_cast<char>(c);
                Put(link, "got: " + line + "\r\n");
                Menu(link);
                continue;
            }
            // Anything else that is no choice leaves the menu standing: the
            // CR LF that ends the receiver's last header, which the sender
            // leaves unread, for one.
            const std::size_t n = static_cast<std::size_t>(key - '1');
            if (n >= entries_.size()) continue;
            testing_support::MakeSender(entries_[n].code, entries_[n].files)->Run(link);
            // A host takes a moment before its menu: what it sends at once
            // may reach BKR, which holds the line until its task's next
            // slice after the last frame (longer after a cancel) and
            // discards what comes.
            link.Sleep(pause_);
            Menu(link);
        }
        Put(link, "bye\r\n");
    }

private:
    void Menu(peers::Link& link) {
        Put(link, "MENU: 1-" + std::to_string(entries_.size()) + " download, e echo, q quit\r\n");
    }

    std::vector<Entry> entries_;
    pc98::Nanos pause_;
};

// The user, as a script at the machine's keyboard: each step waits until
// its condition holds, then types its keys. What TERM shows is read back
// from the console.
class ScriptedUser {
public:
    struct Step {
        std::function<bool(const ScriptedUser&)> when;
        std::string keys;  // UTF-8, as a host terminal types them
        // What else the user does, at the machine's own keyboard.
        std::function<void(pc98::Machine&)> act = nullptr;
    };

    // The cable goes in once TERM has its receive routine on the channel's
    // vector, as bkr98 term plugs it: what the host says first is TERM's,
    // however long TERM takes to start.
    ScriptedUser(pc98::Machine& m, pc98::Cable& cable, std::vector<Step> steps)
        : machine_(m), cable_(&cable), steps_(std::move(steps)) {}

    int Count(const std::string& text) const {
        int n = 0;
        for (std::size_t at = 0; (at = shown_.find(text, at)) != std::string::npos; at += text.size()) ++n;
        return n;
    }
    // The nth download (from 1) is running.
    bool Downloading(int nth) const { return busy_ && started_ == nth; }
    pc98::Nanos SinceStart() const { return machine_.now() - started_at_; }
    const std::string& shown() const { return shown_; }
    // Once TERM has ended: what it showed last.
    void Collect() { shown_ += machine_.dos().TakeConsoleOutput(); }
    int started() const { return started_; }
    int ended() const { return ended_; }
    std::size_t steps_done() const { return next_; }

private:
    static void OnLook(void* self) { static_cast<ScriptedUser*>(self)->Look(); }
    void Look() {
        if (cable_ && !(machine_.memory().Vector(kChannelVector) == before_term_)) {
            std::string error;
            EXPECT_TRUE(machine_.Plug(0, cable_, error)) << error;
            cable_ = nullptr;
        }
        shown_ += machine_.dos().TakeConsoleOutput();
        const std::optional<bkr::StatusBlock> status = cli::ReadStatusBlock(machine_);
        if (status && status->DownloadCount != count_) {
            count_ = status->DownloadCount;
            ++started_;
            started_at_ = machine_.now();
            busy_ = true;
        }
        if (busy_ && status && !status->Busy) {
            busy_ = false;
            ++ended_;
        }
        if (next_ < steps_.size() && keys_.empty() && steps_[next_].when(*this)) {
            keys_.Feed(steps_[next_].keys);
            if (steps_[next_].act) steps_[next_].act(machine_);
            ++next_;
        } else if (machine_.now() > kGiveUp && !gave_up_) {
            gave_up_ = true;
            keys_.Feed("\x1d" "quit\r");
        }
        keys_.Type(machine_);
    }

    static constexpr pc98::Nanos kGiveUp = 1800 * kSecond;
    static constexpr uint8_t kChannelVector = 0x0C;  // the internal channel's
    pc98::Machine& machine_;
    pc98::Cable* cable_;  // until it is plugged in
    const platform::FarPtr before_term_ = machine_.memory().Vector(kChannelVector);
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    bool gave_up_ = false;
    std::string shown_;
    uint16_t count_ = cli::ReadStatusBlock(machine_)->DownloadCount;
    int started_ = 0, ended_ = 0;
    bool busy_ = false;
    pc98::Nanos started_at_ = 0;
    cli::TermKeys keys_;
    pc98::Ticker ticker_{machine_.clock(), 50 * kMillisecond, &ScriptedUser::OnLook, this};
};

ScriptedUser::Step AfterMenu(int n, std::string keys) {
    return {[n](const ScriptedUser& u) { return u.Count("MENU") == n; }, std::move(keys)};
}

platform::FarPtr Vector0C(pc98::Machine& m) { return m.memory().Vector(0x0C); }

// Each case with the built-in TERM and with TERM.EXE on the x86 core.
enum class Term { BuiltIn, Exe };
void PrintTo(Term t, std::ostream* os) { *os << (t == Term::Exe ? "TERM.EXE" : "built-in TERM"); }

class TermProgram : public testing::TestWithParam<Term> {
protected:
    // Runs TERM of the build the case is for, and checks that it was that one.
    pc98::dos::RunResult RunTerm(pc98::Machine& m, pc98::Foreground& fg) {
        if (GetParam() == Term::Exe) m.dos().RegisterImage("TERM", TermExe());
        const uint64_t before = m.x86().instructions();
        const pc98::dos::RunResult run = fg.Run("TERM");
        const uint64_t ran = m.x86().instructions() - before;
        if (GetParam() == Term::Exe) {
            EXPECT_GT(ran, 0u) << "TERM.EXE ran on the x86 core";
        }
        return run;
    }

private:
    static std::vector<uint8_t> TermExe() {
        std::ifstream in(TERM_EXE_PATH, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read " TERM_EXE_PATH);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};
INSTANTIATE_TEST_SUITE_P(Builds, TermProgram, testing::Values(Term::BuiltIn, Term::Exe),
                         [](const auto& info) { return info.param == Term::Exe ? "TERM_EXE" : "built_in"; });

TEST_P(TermProgram, ShowsTheHostTypesToItAndHandsEachDownloadToBkrAndBack) {
    DownloadSession s;
    pc98::Machine& m = s.m().machine();
    const std::vector<Offered> a = testing_support::Files({30000}, 1, "A");
    const std::vector<Offered> b = testing_support::Files({5000}, 2, "B");
    const std::vector<Offered> c = testing_support::Files({20005, 300}, 3, "C");
    MenuHost host({{'Z', a}, {'Z', b}, {'T', c}});
    peers::InProcessCable cable(host);
    std::string error;
    const platform::FarPtr bios = Vector0C(m);
    const uint8_t mask = m.pic().imr();

    ScriptedUser user(m, cable, {
                             AfterMenu(1, "ehello, world\r"),
                             AfterMenu(2, "1"),  // the sender starts: auto-start
                             AfterMenu(3, "2"),
                             // Typed while BKR has the line: they wait, and
                             // reach the host at its next menu.
                             {[](const ScriptedUser& u) { return u.Downloading(2); }, "etyped meanwhile\r"},
                             AfterMenu(5, "3\x1dt\r"),  // the sender waits silently: asked for at the prompt
                             AfterMenu(6, "q"),
                         });
    const pc98::dos::RunResult run = RunTerm(s.m().machine(), s.m().fg());
    user.Collect();
    ASSERT_TRUE(run.found);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(user.steps_done(), 6u) << user.shown();
    EXPECT_TRUE(cable.finished()) << "the host said goodbye and hung up";

    EXPECT_EQ(user.started(), 3);
    EXPECT_EQ(user.ended(), 3);
    EXPECT_EQ(user.Count("vector"), 0) << "the vector came back each time: " << user.shown();
    for (const auto* files : {&a, &b, &c}) {
        for (const Offered& f : *files) EXPECT_TRUE(testing_support::SameBytes(s.Read(f.name), f.data)) << f.name;
    }
    // Text before and after each download, and every key typed.
    EXPECT_EQ(user.Count("MENU"), 6) << user.shown();
    EXPECT_NE(user.shown().find("got: hello, world\r\n"), std::string::npos) << user.shown();
    EXPECT_NE(user.shown().find("got: typed meanwhile\r\n"), std::string::npos) << user.shown();
    const std::size_t bye = user.shown().find("bye\r\n");
    EXPECT_NE(bye, std::string::npos) << user.shown();
    EXPECT_GT(user.shown().find("TERM: the line is down"), bye) << "the last words came before the end";
    // The sender's opening is not text.
    EXPECT_EQ(user.shown().find_first_of("*\x18"), std::string::npos) << user.shown();
    EXPECT_EQ(user.shown().find("0000"), std::string::npos) << user.shown();

    // TERM gave the channel back as it found it.
    EXPECT_TRUE(Vector0C(m) == bios);
    EXPECT_EQ(m.pic().imr(), mask);
    m.Plug(0, nullptr, error);
}

// BKR gives the line back as soon as its task has taken the sender's last
// bytes ("OO" for ZModem, the ACK of the batch's end for YMODEM): a host's
// menu sent a moment later is TERM's to show. The ZModem receiver reads
// the "OO" only at its next slice after it answered the sender's ZFIN.
TEST_P(TermProgram, TheHostsTextSoonAfterADownloadReachesTheScreen) {
    struct Case {
        char code;
        pc98::Nanos pause;
        const char* keys;
    } cases[] = {
        {'Z', 150 * kMillisecond, "1"},
        {'T', 0, "1\x1dt\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.code) + " with the menu " + std::to_string(c.pause / kMillisecond) + " ms after");
        DownloadSession s;
        pc98::Machine& m = s.m().machine();
        const std::vector<Offered> files = testing_support::Files({2000}, 6, "A");
        MenuHost host({{c.code, files}}, c.pause);
        peers::InProcessCable cable(host);
        std::string error;
        ScriptedUser user(m, cable, {AfterMenu(1, c.keys), AfterMenu(2, "q")});
        RunTerm(s.m().machine(), s.m().fg());
        EXPECT_EQ(user.ended(), 1);
        EXPECT_TRUE(testing_support::SameBytes(s.Read(files[0].name), files[0].data));
        EXPECT_EQ(user.Count("MENU"), 2) << user.shown();
        EXPECT_EQ(user.steps_done(), 2u);
        m.Plug(0, nullptr, error);
    }
}

// Ctrl-C while BKR has the line, and the prompt's abort, end the download;
// quit ends it and the session.
TEST_P(TermProgram, CtrlCAbortAndQuitCutADownloadShort) {
    DownloadSession s;
    pc98::Machine& m = s.m().machine();
    const std::vector<Offered> big = testing_support::Files({400000}, 4, "BIG");
    const std::vector<Offered> large = testing_support::Files({400000}, 7, "LARGE");
    const std::vector<Offered> huge = testing_support::Files({800000}, 5, "HUGE");
    MenuHost host({{'Z', big}, {'Z', large}, {'Z', huge}});
    peers::InProcessCable cable(host);
    std::string error;
    auto mid_download = [](int nth) {
        return [nth](const ScriptedUser& u) { return u.Downloading(nth) && u.SinceStart() > 5 * kSecond; };
    };
    ScriptedUser user(m, cable, {
                             AfterMenu(1, "1"),
                             {mid_download(1), "\x03"},
                             AfterMenu(2, "2"),
                             {mid_download(2), "\x1d" "abort\r"},
                             AfterMenu(3, "3"),
                             {mid_download(3), "\x1d" "quit\r"},
                         });
    const pc98::dos::RunResult run = RunTerm(s.m().machine(), s.m().fg());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(user.steps_done(), 6u) << user.shown();
    EXPECT_EQ(user.started(), 3);
    EXPECT_EQ(user.ended(), 3) << "TERM waits for BKR to end before it leaves";
    for (const Offered& f : {big[0], large[0], huge[0]}) {
        const std::size_t partial = s.Read(f.name).size();
        EXPECT_GT(partial, 0u) << f.name;
        EXPECT_LT(partial, f.data.size()) << f.name;
    }
    EXPECT_EQ(user.Count("TERM: cancelling the download"), 1) << user.shown();
    EXPECT_EQ(user.Count("MENU"), 3) << "the session went on after the first two";

    // The host gives up waiting for a key and leaves.
    while (!cable.finished() && m.now() < 600 * kSecond) s.m().fg().Idle(100 * kMillisecond);
    EXPECT_TRUE(cable.finished());
    m.Plug(0, nullptr, error);
}

// A host that keeps what it gets, for the keys as they arrive.
class KeptHost : public peers::Peer {
public:
    void Run(peers::Link& link) override {
        Put(link, "READY\r\n");
        for (int c; (c = link.Read(30 * kSecond)) >= 0;) {
            got_ += static_cast<char>(c);
            if (got_.size() >= 4 && got_.compare(got_.size() - 4, 4, "END\r") == 0) Put(link, "DONE\r\n");
        }
    }
    const std::string& got() const { return got_; }

private:
    std::string got_;
};

// What the host gets for what is typed: ASCII and the control keys, half-
// width kana through the KANA lock, kanji as an input method hands them
// over, in Shift-JIS; the PC-9801's arrow keys as ANSI cursor keys; the
// prompt key twice as itself; and what the prompt takes, nothing.
TEST_P(TermProgram, TheHostGetsTheKeysAsTyped) {
    DownloadSession s;
    pc98::Machine& m = s.m().machine();
    KeptHost host;
    peers::InProcessCable cable(host);
    std::string error;
    std::string ascii;
    for (int c = 0x20; c < 0x7F; ++c) ascii += static_cast<char>(c);
    const std::string typed = ascii + "\t\b\x1b\x7f\x01\x1f" + "ｱｲｳﾞ" + "漢字" + "\x1d\x1d" + "\x1d" "help\r";
    auto shown = [](const char* text) { return [text](const ScriptedUser& u) { return u.Count(text) == 1; }; };
    ScriptedUser user(m, cable, {
                             {shown("READY"), typed},
                             // Once the prompt has taken its line: the arrow key.
                             {shown("Ctrl-] again"), "",
                              [](pc98::Machine& machine) {
                                  machine.keyboard().Press(pc98::kScanUp);
                                  machine.keyboard().Release(pc98::kScanUp);
                              }},
                             {[](const ScriptedUser&) { return true; }, "END\r"},
                             {shown("DONE"), "\x1d" "quit\r"},
                         });
    RunTerm(s.m().machine(), s.m().fg());
    const std::string want = ascii + "\t\b\x1b\x7f\x01\x1f" + "\xb1\xb2\xb3\xde" + "\x8a\xbf\x8e\x9a" + "\x1d" +
                             "\x1b[A" + "END\r";
    EXPECT_EQ(host.got(), want);
    m.Plug(0, nullptr, error);
}

TEST_P(TermProgram, ThePromptsCommandsAndItsMistakes) {
    DownloadSession s;
    pc98::Machine& m = s.m().machine();
    KeptHost host;
    peers::InProcessCable cable(host);
    std::string error;
    std::filesystem::create_directory(s.m().drive_c() + "/FILES");
    // A folder the machine has whose path, 67 characters and its backslash,
    // is longer than BKR takes.
    const std::string kDeep = "c:\\DIR00001\\DIR00002\\DIR00003\\DIR00004\\DIR00005\\DIR00006\\DIR00007.X";
    std::filesystem::create_directory(s.m().drive_c() + "/表");
    std::filesystem::create_directories(s.m().drive_c() +
                                        "/DIR00001/DIR00002/DIR00003/DIR00004/DIR00005/DIR00006/DIR00007.X");
    ScriptedUser user(m, cable, {
                             {[](const ScriptedUser& u) { return u.Count("READY") == 1; },
                              "\x1d" "folder NOPE\r" "\x1d" "x\r" "\x1d" "fly\r" "\x1d" "abort\r"
                              "\x1d" "folder c:\\files\r" "\x1d" "host 東京\r"
                              "\x1d" "folder " + kDeep + "\r"
                              // 表 ends in 5Ch, as a backslash does: BKR still gets one after it.
                              "\x1d" "folder c:\\表\r"
                              // Esc, an empty line, a line taken back: nothing.
                              "\x1d" "quit\x1b" "\x1d\r" "\x1d" "quit\x15\r" "\x1d" "HELP\r"},
                             {[](const ScriptedUser& u) { return u.Count("Ctrl-] again") == 1; }, "\x1d" "quit\r"},
                         });
    const pc98::dos::RunResult run = RunTerm(s.m().machine(), s.m().fg());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(user.steps_done(), 2u) << user.shown();
    const std::string& shown = user.shown();
    for (const char* said : {"TERM: no folder NOPE on the machine", "TERM: x needs a file name: x NAME",
                             "TERM: unknown command fly; help lists them", "TERM: no download is running",
                             "TERM: downloads go to c:\\files\\",
                             "TERM: the folder's path is too long for BKR: at most 66 characters, its backslash "
                             "included"}) {
        EXPECT_NE(shown.find(said), std::string::npos) << said << " in " << shown;
    }
    EXPECT_EQ(host.got(), "") << "nothing of the prompt reached the host";
    const bkr::ResidentImage& im = s.image();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(im.Transfer.Request.DownloadPath.ch),
                          im.Transfer.Request.DownloadPath.length),
              "c:\\\x95\x5c\\");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(im.Transfer.Request.HostName.ch),
                          im.Transfer.Request.HostName.length),
              "\x93\x8c\x8b\x9e");
    m.Plug(0, nullptr, error);
}

// Hang-up drops DTR: the modem hangs up, a running download ends with the
// carrier, and TERM leaves once it has.
TEST_P(TermProgram, HangUpDropsTheLineAndEndsTheSession) {
    DownloadSession s;
    pc98::Machine& m = s.m().machine();
    const std::vector<Offered> big = testing_support::Files({400000}, 8, "BIG");
    MenuHost host({{'Z', big}});
    peers::InProcessCable cable(host);
    std::string error;
    ScriptedUser user(m, cable, {
                             AfterMenu(1, "1"),
                             {[](const ScriptedUser& u) { return u.Downloading(1) && u.SinceStart() > 3 * kSecond; },
                              "\x1d" "hangup\r"},
                         });
    const pc98::dos::RunResult run = RunTerm(s.m().machine(), s.m().fg());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(cable.hung_up());
    EXPECT_EQ(m.channel(0).dtr_hang_ups(), 1);
    EXPECT_EQ(user.ended(), 1);
    const std::optional<bkr::StatusBlock> status = cli::ReadStatusBlock(m);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->Reason, static_cast<uint8_t>(bkr::EndReason::CarrierLost));
    EXPECT_LT(s.Read(big[0].name).size(), big[0].data.size());
    m.Plug(0, nullptr, error);
}

TEST_P(TermProgram, WithoutBkrItSaysSoAndEnds) {
    pc98::Machine m;
    cli::RegisterPrograms(m);
    pc98::Foreground fg(m);
    const pc98::dos::RunResult run = RunTerm(m, fg);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(m.dos().TakeConsoleOutput(), "TERM: BKR is not resident; run BKR first\r\n");
}

// TERM takes an extension channel over: the board's mask register is
// written whole, so that no transmitter interrupt is raised on the way and
// no byte appears that nobody sent.
TEST(TermLine, TakingAnExtensionChannelRaisesNoStrayInterrupt) {
    for (int channel : {1, 2}) {
        pc98::Machine m;
        testing_support::ScriptedCable cable;
        std::string error;
        ASSERT_TRUE(m.Plug(channel, &cable, error));
        programs::TermLine line;
        const platform::FarPtr entry = m.entries().Define(
            0x6000, 0, [](void* p, platform::Regs&) { static_cast<programs::TermLine*>(p)->ReceiveInterrupt(); }, &line);
        line.Take(channel, entry);
        m.IdleStep(m.now() + 10 * kMillisecond);
        uint8_t b = 0;
        EXPECT_FALSE(line.TakeByte(b)) << "channel " << channel;
        EXPECT_EQ(m.channel(channel).interrupt_enables(), 0x01) << "channel " << channel;
        line.GiveBack();
        m.Plug(channel, nullptr, error);
    }
}

}  // namespace
