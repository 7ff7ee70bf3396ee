// What bkr98 tells about a download, from BKR's status block as it lies in
// the machine's memory: the reader, the reason for each way a download can
// end, and the lines for the files as they come.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cli/file_lines.h"
#include "cli/outcome.h"
#include "cli/parse.h"
#include "cli/stall_watch.h"
#include "cli/status_reader.h"
#include "tests/support/bkr_fixture.h"

namespace {

using bkr::DownloadOutcome;
using bkr::EndReason;
using bkr::FileEventKind;
using bkr::RefusalKind;
using testing_support::BkrMachine;

// Changes the resident BKR's block where it lies, as BKR would.
void Poke(pc98::Machine& m, const std::function<void(bkr::StatusBlock&)>& change) {
    auto block = cli::ReadStatusBlock(m);
    ASSERT_TRUE(block);
    change(*block);
    m.memory().Write(*cli::StatusBlockAddress(m), &*block, sizeof *block);
}

void SetName(uint8_t* field, std::size_t size, const char* name) {
    std::memset(field, 0, size);
    std::memcpy(field, name, std::min(size - 1, std::strlen(name)));
}

TEST(StatusReader, FindsTheResidentCopysBlockThroughItsPsp) {
    BkrMachine m;
    EXPECT_FALSE(cli::ReadStatusBlock(m.machine())) << "nothing resident";
    m.Run("BKR C:\\");
    auto before = cli::ReadStatusBlock(m.machine());
    ASSERT_TRUE(before);
    EXPECT_EQ(before->Version, bkr::kStatusVersion);
    EXPECT_EQ(before->Busy, 0);

    m.Request('Z');
    auto during = cli::ReadStatusBlock(m.machine());
    ASSERT_TRUE(during);
    EXPECT_EQ(during->Busy, 1);
    EXPECT_EQ(during->Protocol, 'Z');
    EXPECT_EQ(during->DownloadCount, static_cast<uint16_t>(before->DownloadCount + 1));
    EXPECT_EQ(during->DownloadFolder[0], 0) << "until the task has taken the folder";
    m.Request('D', "C:\\ELSEWHERE");
    m.fg().Idle(pc98::kSecond);
    auto started = cli::ReadStatusBlock(m.machine());
    ASSERT_TRUE(started);
    EXPECT_STREQ(reinterpret_cast<const char*>(started->DownloadFolder), "C:\\ELSEWHERE\\") << "as the task took it at its start";

    m.machine().memory().SetByte(*cli::StatusBlockAddress(m.machine()), 'X');
    EXPECT_FALSE(cli::ReadStatusBlock(m.machine())) << "a block without its magic is not trusted";
}

TEST(Outcome, EveryWayADownloadEndsHasItsOwnLine) {
    struct Case {
        DownloadOutcome outcome;
        EndReason reason;
        uint8_t detail;
        cli::HostView host;
        int exit_status;
        const char* says;
        std::function<void(bkr::StatusBlock&)> losses = nullptr;
    };
    const cli::HostView normal;
    cli::HostView no_carrier;
    no_carrier.carrier = false;
    cli::HostView ctrl_c;
    ctrl_c.cancel_signal = SIGINT;
    cli::HostView term;
    term.cancel_signal = SIGTERM;
    cli::HostView limit;
    limit.ended = false;
    cli::HostView kept;
    kept.kept_bytes = 44921;
    cli::HostView overrun;
    overrun.overruns = 25;
    auto dropped = [](uint16_t unsafe, uint16_t no_name) {
        return [=](bkr::StatusBlock& b) {
            b.UnsafeNames = unsafe;
            b.NoFreeNames = no_name;
        };
    };
    auto log_lost = [](uint16_t lines, EndReason reason, uint8_t detail) {
        return [=](bkr::StatusBlock& b) {
            b.LogLinesLost = lines;
            b.LogReason = static_cast<uint8_t>(reason);
            b.LogDetail = detail;
            SetName(b.LogLostName, sizeof b.LogLostName, "B.TXT");
        };
    };
    const Case cases[] = {
        {DownloadOutcome::Completed, EndReason::None, 0, normal, 0, ""},
        {DownloadOutcome::Completed, EndReason::None, 0, ctrl_c, 0, ""},
        {DownloadOutcome::Failed, EndReason::SenderCancelled, 0, normal, 1, "the sender cancelled"},
        {DownloadOutcome::Failed, EndReason::Aborted, 0, ctrl_c, 1, "cancelled by Ctrl-C"},
        {DownloadOutcome::Failed, EndReason::Aborted, 0, term, 1, "cancelled by SIGTERM"},
        {DownloadOutcome::Failed, EndReason::None, 0, ctrl_c, 1, "cancelled by Ctrl-C"},
        {DownloadOutcome::Failed, EndReason::CarrierLost, 0, no_carrier, 1, "the far end hung up"},
        {DownloadOutcome::Failed, EndReason::None, 0, no_carrier, 1, "the far end hung up"},
        {DownloadOutcome::Failed, EndReason::DiskFull, 0, normal, 1, "the disk is full"},
        {DownloadOutcome::Failed, EndReason::WriteProtected, 0, normal, 1, "the disk is write-protected"},
        {DownloadOutcome::Failed, EndReason::WriteFailed, 5, normal, 1,
         "a file could not be written (DOS error 5, access denied)"},
        {DownloadOutcome::Failed, EndReason::Refused, static_cast<uint8_t>(RefusalKind::Exists), normal, 1,
         "refused by the receiver: 漢字.TXT exists and is not smaller than the file announced"},
        {DownloadOutcome::Failed, EndReason::Refused, static_cast<uint8_t>(RefusalKind::UnsafeName), normal, 1,
         "refused by the receiver: the name 漢字.TXT would leave the folder or overwrite the log"},
        {DownloadOutcome::Failed, EndReason::TooManyErrors, 0, normal, 1,
         "too many errors: the line is too bad, or the sender stopped answering"},
        {DownloadOutcome::Failed, EndReason::None, 0, normal, 1, "the download failed; BKR gave no reason"},
        {DownloadOutcome::Nothing, EndReason::None, 0, normal, 1, "nothing was received: the sender sent no file"},
        {DownloadOutcome::Nothing, EndReason::None, 0, no_carrier, 1, "the far end hung up before sending a file"},
        {DownloadOutcome::Completed, EndReason::None, 0, limit, 1,
         "the time limit was reached before the download ended"},
        // A failed write names the file it left and what the file holds.
        {DownloadOutcome::Failed, EndReason::DiskFull, 0, kept, 1,
         "the disk is full: 漢字.TXT was kept with 44921 of its 100000 bytes"},
        {DownloadOutcome::Failed, EndReason::Refused, static_cast<uint8_t>(RefusalKind::NoFreeName), normal, 1,
         "refused by the receiver: no name is free for 漢字.TXT (NAME~1 to ~9999999 are taken)"},
        // What a completed download lost.
        {DownloadOutcome::Completed, EndReason::None, 0, normal, 1,
         "2 files of the batch not received: a name that would leave the folder or overwrite the log",
         dropped(2, 0)},
        {DownloadOutcome::Completed, EndReason::None, 0, normal, 1,
         "2 files of the batch not received: a name that would leave the folder or overwrite the log; "
         "1 file of the batch not received: every NAME~N that could store it is taken",
         dropped(2, 1)},
        {DownloadOutcome::Completed, EndReason::None, 0, normal, 1,
         "the log could not be written (the disk is full): the line of B.TXT is missing from DWLOG.BKR",
         log_lost(1, EndReason::DiskFull, 0)},
        {DownloadOutcome::Failed, EndReason::DiskFull, 0, kept, 1,
         "the disk is full: 漢字.TXT was kept with 44921 of its 100000 bytes; the log could not be written "
         "(DOS error 5, access denied): the lines of 3 files, the last B.TXT's, are missing from DWLOG.BKR",
         log_lost(3, EndReason::WriteFailed, 5)},
        {DownloadOutcome::Failed, EndReason::DiskFull, 0, kept, 1,
         "the disk is full: 漢字.TXT was kept with 44921 of its 100000 bytes; the line of B.TXT is missing "
         "from DWLOG.BKR",
         log_lost(1, EndReason::DiskFull, 0)},
    };
    BkrMachine m;
    m.Run("BKR C:\\");
    for (const Case& c : cases) {
        Poke(m.machine(), [&](bkr::StatusBlock& b) {
            b.Outcome = static_cast<uint8_t>(c.outcome);
            b.Reason = static_cast<uint8_t>(c.reason);
            b.Detail = c.detail;
            b.Announced = 100000;
            SetName(b.StoredName, sizeof b.StoredName, "\x8A\xBF\x8E\x9A.TXT");
            b.UnsafeNames = b.NoFreeNames = b.LogLinesLost = 0;
            if (c.losses) c.losses(b);
        });
        const cli::Outcome o = cli::DescribeOutcome(*cli::ReadStatusBlock(m.machine()), c.host);
        EXPECT_EQ(o.exit_status, c.exit_status) << c.says;
        EXPECT_EQ(o.reason, c.says);
        EXPECT_EQ(o.note, "");
    }
    // Bytes the 8251 lost are a note beside the reason, which a failure
    // may be down to; a download that completed all the same sent them again.
    for (DownloadOutcome outcome : {DownloadOutcome::Failed, DownloadOutcome::Completed}) {
        Poke(m.machine(), [&](bkr::StatusBlock& b) {
            b.Outcome = static_cast<uint8_t>(outcome);
            b.Reason = static_cast<uint8_t>(EndReason::SenderCancelled);
            b.UnsafeNames = b.NoFreeNames = b.LogLinesLost = 0;
        });
        const cli::Outcome o = cli::DescribeOutcome(*cli::ReadStatusBlock(m.machine()), overrun);
        const bool failed = outcome == DownloadOutcome::Failed;
        EXPECT_EQ(o.exit_status, failed ? 1 : 0);
        EXPECT_EQ(o.reason, failed ? "the sender cancelled" : "");
        EXPECT_EQ(o.note, std::string("the line is faster than this processor keeps up with: 25 bytes lost") +
                              (failed ? "" : ", and sent again"));
    }
}

// A download gets somewhere while a file starts, its bytes come, or a file
// is skipped or logged; the watch fires once nothing has for its limit.
TEST(StallWatch, FiresOnceWhenNothingHasMovedForItsLimit) {
    using pc98::kSecond;
    bkr::StatusBlock s{};
    cli::StallWatch watch(10 * kSecond);
    EXPECT_FALSE(watch.Stalled(s, 0));
    EXPECT_FALSE(watch.Stalled(s, 9 * kSecond));
    s.Received = 1024;  // bytes of a file
    EXPECT_FALSE(watch.Stalled(s, 15 * kSecond));
    EXPECT_FALSE(watch.Stalled(s, 24 * kSecond));
    s.EventCount = 1;  // a file skipped
    EXPECT_FALSE(watch.Stalled(s, 30 * kSecond));
    s.ErrorCount = 40;  // errors are no progress
    EXPECT_TRUE(watch.Stalled(s, 40 * kSecond));
    EXPECT_FALSE(watch.Stalled(s, 60 * kSecond)) << "once";

    cli::StallWatch never(0);
    EXPECT_FALSE(never.Stalled(s, 0));
    EXPECT_FALSE(never.Stalled(s, 3600 * kSecond));

    EXPECT_EQ(cli::DurationText(120), "2m");
    EXPECT_EQ(cli::DurationText(90), "90s");
    EXPECT_EQ(cli::DurationText(1.5), "1.5s");
}

// A download directory with a log that has a line from before and, as
// an old editor left it, an end-of-file mark.
class FileLinesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_.Run("BKR C:\\");
        testing_support::WriteFile(Log(), "OLD.TXT          100 1999/01/01 00:00:00 [   0] ER[ 0] [Z] x\r\n\x1a");
    }
    std::string Log() const { return m_.drive_c() + "/DWLOG.BKR"; }
    // BKR's way of appending: the mark goes.
    void Append(const std::string& line) {
        std::string log = testing_support::ReadFile(Log());
        if (!log.empty() && log.back() == '\x1a') log.pop_back();
        testing_support::WriteFile(Log(), log + line);
    }
    cli::FileLines Lines(bool verbose) {
        return cli::FileLines(m_.machine().dos().drives(), m_.drive_c(), verbose,
                              *cli::ReadStatusBlock(m_.machine()));
    }
    std::vector<std::string> Look(cli::FileLines& lines) { return lines.Update(*cli::ReadStatusBlock(m_.machine())); }
    void Event(FileEventKind kind, uint16_t file, const char* stored, const char* sent) {
        Poke(m_.machine(), [&](bkr::StatusBlock& b) {
            bkr::FileEvent& e = b.Events[b.EventCount % bkr::kFileEventSlots];
            e.Kind = static_cast<uint8_t>(kind);
            e.FileNumber = file;
            SetName(e.StoredName, sizeof e.StoredName, stored);
            SetName(e.SenderName, sizeof e.SenderName, sent);
            ++b.EventCount;
        });
    }
    void CountLogLine() {
        Poke(m_.machine(), [](bkr::StatusBlock& b) { ++b.LogLines; });
    }

    BkrMachine m_;
};

TEST_F(FileLinesTest, EachLogLineIsToldOnceBkrCountsIt) {
    cli::FileLines lines = Lines(false);
    const std::string first = "\x8A\xBF\x8E\x9A.TXT        5 2024/05/06 07:08:09 [ 100] ER[ 0] [Z] host\r\n";
    Append(first);
    EXPECT_TRUE(Look(lines).empty()) << "not counted yet: BKR may still be writing it";
    CountLogLine();
    const std::string told = "漢字.TXT        5 2024/05/06 07:08:09 [ 100] ER[ 0] [Z] host\n";
    EXPECT_EQ(Look(lines), std::vector<std::string>{told}) << "in UTF-8, ended by LF alone";
    EXPECT_TRUE(Look(lines).empty()) << "told once";

    Append("B.BIN          7 2024/05/06 07:08:10 [ 100] ER[ 0] [Z] host\r\nC.BI");
    CountLogLine();
    EXPECT_EQ(Look(lines).size(), 1u) << "a line without its end waits";
    const std::vector<std::string> rest = lines.Finish();
    EXPECT_EQ(rest, std::vector<std::string>{"C.BI\n"}) << "at the end, whatever is there";
}

// XMODEM's file, and YMODEM's without a header block, are logged under a
// label: stdout names the file written instead. DWLOG.BKR keeps its own
// format, the label, the blanks and the CR LF.
TEST_F(FileLinesTest, AnXmodemLineNamesTheFileWritten) {
    struct Case {
        const char* stored;  // the block's StoredName
        const char* told;
    } cases[] = {
        {"GOT.BIN", "GOT.BIN         5120 2024/05/06 07:08:09 [1280] ER[ 0] [X] [Unknown]\n"},
        {"LONGNAME.TXT", "LONGNAME.TXT    5120 2024/05/06 07:08:09 [1280] ER[ 0] [X] [Unknown]\n"},
        {"", "YMODEM.BKR      5120 2024/05/06 07:08:09 [1280] ER[ 0] [X] [Unknown]\n"},
    };
    const std::string logged = "X:YMODEM        5120 2024/05/06 07:08:09 [1280] ER[ 0] [X] [Unknown]         \r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        cli::FileLines lines = Lines(false);
        Poke(m_.machine(), [&](bkr::StatusBlock& b) { SetName(b.StoredName, sizeof b.StoredName, c.stored); });
        Append(logged);
        CountLogLine();
        EXPECT_EQ(Look(lines), std::vector<std::string>{c.told});
        const std::string log = testing_support::ReadFile(Log());
        EXPECT_EQ(log.substr(log.size() - logged.size()), logged);
    }
}

// A name that is UTF-8 beyond ASCII was meant as UTF-8: one warning, the
// first time. Shift-JIS and ASCII names are no UTF-8 of that kind.
TEST_F(FileLinesTest, ANameSentInUtf8IsWarnedOfOnce) {
    struct Case {
        const char* sent;
        bool warns;
    } cases[] = {
        {"plain.txt", false},
        {"\x8A\xBF\x8E\x9A.TXT", false},  // 漢字 in Shift-JIS
        {"\xB1\xB2.TXT", false},          // ｱｲ, half-width kana
        {"CAF\xC3\xA9.TXT", true},         // CAFé
        {"\xE6\x97\xA5.TXT", true},        // 日
        {"AB\xE6\x97", true},              // cut inside its last character
        {"\xC3\x28.TXT", false},           // no UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        cli::FileLines lines = Lines(false);
        Event(FileEventKind::Started, 1, "STORED.TXT", c.sent);
        Look(lines);
        const std::string warning = lines.TakeNameWarning();
        EXPECT_EQ(!warning.empty(), c.warns) << warning;
        if (c.warns) {
            EXPECT_EQ(warning.find(std::string(c.sent) + " came in UTF-8 and is stored as STORED.TXT: "), 0u) << warning;
            Event(FileEventKind::Started, 2, "OTHER.TXT", "\xE6\x97\xA5.TXT");
            Look(lines);
            EXPECT_EQ(lines.TakeNameWarning(), "") << "once";
        }
    }
}

TEST_F(FileLinesTest, SkippedAndRenamedFilesAreSaidWithVerbose) {
    cli::FileLines quiet = Lines(false);
    cli::FileLines verbose = Lines(true);
    Event(FileEventKind::Started, 1, "NEW.BIN", "new.bin");
    Event(FileEventKind::Skipped, 2, "OLD.BIN", "old.bin");
    Event(FileEventKind::Renamed, 3, "LONGFI~1.TXT", "long file name.text");
    Append("OLD.BIN            0 2024/05/06 07:08:09 [   0] ER[ 0] [Z] host      \r\n");
    CountLogLine();
    const std::vector<std::string> expected = {
        "  OLD.BIN: exists, skipped; the sender can resume with sz -r\n",
        "  long file name.text: stored as LONGFI~1.TXT\n",
        "OLD.BIN            0 2024/05/06 07:08:09 [   0] ER[ 0] [Z] host  (not received: it exists)\n",
    };
    EXPECT_EQ(Look(verbose), expected);
    EXPECT_EQ(Look(quiet), std::vector<std::string>{expected.back()})
        << "without -v only the log line, still not passing for an empty file that arrived";

    for (int i = 0; i < 6; ++i) Event(FileEventKind::Resumed, static_cast<uint16_t>(4 + i), "PART.BIN", "part.bin");
    const std::vector<std::string> burst = Look(verbose);
    ASSERT_EQ(burst.size(), 5u);
    EXPECT_EQ(burst[0], "  (2 file events came too fast to tell)\n");
    EXPECT_EQ(burst[4], "  PART.BIN: exists and is shorter, continued\n");
}

}  // namespace
