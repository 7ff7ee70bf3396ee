// The ZModem receiver in the resident copy against an in-process sender, in
// free virtual time: whole batches, the states of the receiver, senders
// that misbehave, failures and the download after them, hostile names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pc98/keyboard/keyboard.h"
#include "pc98/machine.h"
#include "peers/wire/zmodem_frames.h"
#include "peers/zmodem_sender.h"
#include "resident/1_image/line_codes.h"
#include "resident/1_image/resident_image.h"
#include "tests/support/download_session.h"
#include "tests/support/temp_dir.h"

namespace {

using bkr::DownloadOutcome;
using peers::ZFile;
using peers::ZmodemSender;
using peers::ZSenderOptions;
using testing_support::FileExists;
using testing_support::ModificationTime;
using testing_support::ReadFile;
using testing_support::WriteFile;
using testing_support::DownloadSession;
using Result = ZmodemSender::FileResult;

constexpr int64_t kMtime = 740000000;  // 1993-06-13 19:33:20 UTC

ZFile File(const std::string& name, std::string data, int64_t mtime = kMtime) {
    return ZFile(name, std::move(data), mtime);
}

// Printable text without "*", so that data the receiver hunts through
// never looks like a header.
std::string Text(std::size_t n, int seed = 0) {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789 .,;\n";
    std::string s(n, ' ');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = kChars[(i * 7 + i / 13 + static_cast<std::size_t>(seed)) % (sizeof kChars - 1)];
    return s;
}

// Every byte value, in no particular order.
std::string Binary(std::size_t n, uint32_t seed = 2463534242u) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        s[i] = static_cast<char>(i < 256 ? i : seed >> 24);
    }
    return s;
}

int64_t Stamped(int64_t mtime) { return mtime - (mtime & 1); }

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// After any failure the resident copy takes the next download as usual.
void ExpectNextDownloadWorks(DownloadSession& s) {
    const ZFile next = File("NEXT.TXT", Text(5000, 3));
    ZmodemSender sender({next});
    ASSERT_TRUE(s.Download(sender));
    EXPECT_TRUE(sender.completed());
    EXPECT_EQ(s.image().Transfer.Outcome, DownloadOutcome::Completed);
    EXPECT_EQ(ReadFile(s.Path("NEXT.TXT")), next.data);
}

// ---- Whole batches ---------------------------------------------------------

struct Variant {
    const char* name;
    ZSenderOptions (*options)();
};

class Batch : public ::testing::TestWithParam<Variant> {};

TEST_P(Batch, ArrivesWholeWithTheSendersTimes) {
    DownloadSession s;
    const std::vector<ZFile> files = {
        File("AllBytes.bin", Binary(20000)),
        File("EMPTY.TXT", ""),
        File("EXACT.DAT", Binary(6144, 99), kMtime + 1),  // an odd second
        File("sub/dir/lower.txt", Text(3000), 1234567890),
        File("S.TXT", "x", 315500400),  // 1980-01-01 00:00 local
    };
    const char* stored[] = {"ALLBYTES.BIN", "EMPTY.TXT", "EXACT.DAT", "LOWER.TXT", "S.TXT"};
    ZmodemSender sender(files, GetParam().options());
    ASSERT_TRUE(s.Download(sender));

    EXPECT_TRUE(sender.completed()) << "the ZFIN exchange ended the batch";
    EXPECT_FALSE(sender.saw_cancel());
    EXPECT_EQ(s.image().Transfer.Outcome, DownloadOutcome::Completed);
    ASSERT_TRUE(sender.zrinit_flags().has_value());
    EXPECT_EQ(*sender.zrinit_flags(), bkr::CANFDX | bkr::CANOVIO | bkr::CANBRK) << "no CANFC32";
    for (const peers::ZHeard& h : sender.heard()) {
        if (h.type == bkr::ZRINIT) {
            EXPECT_EQ(h.pos, 0x07000000) << "buffer size 0: stream freely";
        }
    }
    const std::vector<std::string> log = s.LogLines();
    ASSERT_EQ(log.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(stored[i]);
        EXPECT_EQ(sender.results()[i], Result::Sent);
        EXPECT_EQ(ReadFile(s.Path(stored[i])), files[i].data);
        if (!files[i].data.empty()) {
            EXPECT_EQ(ModificationTime(s.Path(stored[i])), Stamped(files[i].mtime));
        }
        char size[16];
        std::snprintf(size, sizeof size, "%8zu", files[i].data.size());
        EXPECT_TRUE(StartsWith(log[i], (std::string(stored[i]) + "         ").substr(0, 12) + size)) << log[i];
        EXPECT_NE(log[i].find("ER[ 0] [Z] [Unknown]"), std::string::npos) << log[i];
    }
    EXPECT_TRUE(s.FilesOutsideFolder().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Senders, Batch,
    ::testing::Values(
        Variant{"Plain", [] { return ZSenderOptions{}; }},
        Variant{"EscapeControlsWithZsinit", [] {
            ZSenderOptions o;
            o.escape_controls = true;  // as sz -e, which sends ZSINIT first
            o.send_zsinit = true;
            o.attention = "\x03\x8E";
            return o;
        }},
        Variant{"Subpackets128", [] {
            ZSenderOptions o;
            o.subpacket_length = 128;
            return o;
        }},
        Variant{"ThousandThenKilobyte", [] {
            ZSenderOptions o;
            o.subpacket_lengths = {1000, 1000, 1000, 1000, 1000, 1000, 1024};
            return o;
        }},
        Variant{"EveryFrameEnd", [] {
            ZSenderOptions o;
            o.frame_ends = "ijkh";  // ZCRCG, ZCRCQ, ZCRCW and ZCRCE in turn
            o.last_frame_end = 'k';
            return o;
        }},
        Variant{"EndedByZcompl", [] {
            ZSenderOptions o;
            o.end_frame = bkr::ZCOMPL;
            return o;
        }}),
    [](const ::testing::TestParamInfo<Variant>& i) { return std::string(i.param.name); });

TEST(ZmodemReceiver, AcknowledgesZcrcqAndZcrcwWithItsPosition) {
    DownloadSession s;
    ZSenderOptions o;
    o.subpacket_length = 1000;
    o.frame_ends = "ji";  // ZCRCQ and ZCRCG in turn
    o.last_frame_end = 'k';
    ZmodemSender sender({File("ACK.TXT", Text(4500))}, o);
    ASSERT_TRUE(s.Download(sender));
    EXPECT_TRUE(sender.completed());
    EXPECT_EQ(sender.Positions(bkr::ZACK), (std::vector<int32_t>{1000, 3000, 4500}));
}

TEST(ZmodemReceiver, LogsTheRateOfTheLine) {
    // 38,400 bit/s carry at most 3,840 bytes a second, so 40,000 bytes take
    // 10.4 s or more, which the clock's whole seconds count as 10 at least.
    DownloadSession s;
    ZmodemSender sender({File("RATE.TXT", Text(40000))});
    ASSERT_TRUE(s.Download(sender));
    const int rate = static_cast<int16_t>(s.image().Transfer.File.Rate);
    EXPECT_GT(rate, 3000);
    EXPECT_LE(rate, 4000);
    char field[16];
    std::snprintf(field, sizeof field, "[%4d]", rate);
    ASSERT_EQ(s.LogLines().size(), 1u);
    EXPECT_NE(s.LogLines()[0].find(field), std::string::npos) << s.LogLines()[0];
}

// ---- Senders that never offer a file ----------------------------------------

TEST(ZmodemReceiver, InvitesElevenTimesThenCancels) {
    struct Case {
        const char* what;
        ZSenderOptions options;
    };
    ZSenderOptions repeat;
    repeat.repeat_zrqinit = true;
    ZSenderOptions silent;
    silent.silent = true;
    for (const Case& c : {Case{"ZRQINIT again and again", repeat}, Case{"silence", silent}}) {
        SCOPED_TRACE(c.what);
        DownloadSession s;
        ZmodemSender sender({File("NEVER.TXT", "x")}, c.options);
        ASSERT_TRUE(s.Download(sender));
        EXPECT_EQ(sender.Count(bkr::ZRINIT), 11);
        EXPECT_EQ(sender.Count(bkr::ZSKIP), 0);
        EXPECT_TRUE(sender.saw_cancel());
        EXPECT_EQ(s.image().Transfer.Outcome, DownloadOutcome::Failed);
        EXPECT_FALSE(FileExists(s.Path("DWLOG.BKR")));
        ExpectNextDownloadWorks(s);
    }
}

TEST(ZmodemReceiver, ASenderWithNothingToSendIsAnsweredWithZfin) {
    for (uint8_t end : {bkr::ZFIN, bkr::ZCOMPL}) {
        DownloadSession s;
        ZSenderOptions o;
        o.fin_at_once = true;
        o.end_frame = end;
        ZmodemSender sender({}, o);
        ASSERT_TRUE(s.Download(sender));
        EXPECT_TRUE(sender.completed()) << "ZFIN came back and the sender said OO";
        EXPECT_FALSE(sender.saw_cancel());
        EXPECT_EQ(s.image().Transfer.Outcome, DownloadOutcome::Nothing);
        EXPECT_FALSE(FileExists(s.Path("DWLOG.BKR"))) << "no log line";
    }
}

// ---- The file header -------------------------------------------------------

TEST(ZmodemReceiver, FileInformationNotEndedByZcrcwIsAnsweredWithZnak) {
    for (char end : {'h', 'i', 'j'}) {
        DownloadSession s;
        ZFile f = File("INFO.TXT", Text(2000));
        f.first_info_end = end;
        ZmodemSender sender({f});
        ASSERT_TRUE(s.Download(sender));
        EXPECT_EQ(sender.Count(bkr::ZNAK), 1) << end;
        EXPECT_TRUE(sender.completed()) << end;
        EXPECT_EQ(ReadFile(s.Path("INFO.TXT")), f.data) << end;
        EXPECT_EQ(s.image().Transfer.File.ErrorCount, 0) << end;
    }
}

TEST(ZmodemReceiver, ZsinitIsAcknowledged) {
    DownloadSession s;
    ZSenderOptions o;
    o.send_zsinit = true;
    o.zsinit_tries = 1;  // no second chance: the first one must be answered
    ZmodemSender sender({File("Z.TXT", "zsinit")}, o);
    ASSERT_TRUE(s.Download(sender));
    EXPECT_TRUE(sender.completed());
    ASSERT_GE(sender.Count(bkr::ZACK), 1);
    EXPECT_EQ(sender.Positions(bkr::ZACK)[0], 1);
    EXPECT_EQ(ReadFile(s.Path("Z.TXT")), "zsinit");
}

TEST(ZmodemReceiver, ASenderRepeatingZsinitSpendsTheInvitationsAndIsCancelled) {
    for (bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "bad subpackets" : "good subpackets");
        DownloadSession s;
        ZSenderOptions o;
        o.send_zsinit = true;
        o.zsinit_tries = 40;
        o.zsinit_ignores_zack = true;
        o.zsinit_damaged = damaged;
        ZmodemSender sender({File("NEVER.TXT", "x")}, o);
        ASSERT_TRUE(s.Download(sender));
        // Each is answered; with the attempt its ZRQINIT took, the first
        // invitation and its ten repetitions are used up.
        EXPECT_EQ(sender.Count(damaged ? bkr::ZNAK : bkr::ZACK), 10);
        EXPECT_TRUE(sender.saw_cancel());
        EXPECT_EQ(s.image().Transfer.Outcome, DownloadOutcome::Failed);
        EXPECT_FALSE(FileExists(s.Path("NEVER.TXT")));
        ExpectNextDownloadWorks(s);
    }
}

TEST(ZmodemReceiver, AnEmptyInformationSubpacketIsAnUnsafeNameAndSkipped) {
    DownloadSession s;
    // The first file's only subpacket looks like file information.
    const ZFile first = File("FIRST.TXT", std::string("EVIL.TXT\0" "9 0 0\0", 15));
    ZFile empty = File("", "nothing of this");
    empty.info = "";
    ZmodemSender sender({first, empty, File("LAST.TXT", "last")});
    ASSERT_TRUE(s.Download(sender));
    EXPECT_TRUE(sender.completed());
    EXPECT_EQ(sender.results()[1], Result::Skipped);
    EXPECT_EQ(ReadFile(s.Path("FIRST.TXT")), first.data);
    EXPECT_FALSE(FileExists(s.Path("EVIL.TXT")));
    EXPECT_EQ(ReadFile(s.Path("LAST.TXT")), "last");
    EXPECT_EQ(s.LogLines().size(), 3u);
    EXPECT_EQ(s.image().Transfer.Outcome, DownloadOutcome::Completed);
    EXPECT_EQ(s.image().Status->UnsafeNames, 1) << "the block counts the file dropped";
}

TEST(ZmodemReceiver, ResumesALongerFileAndSkipsEveryOtherExistingOne) {
    const std::string data = Text(10000, 5);
    struct Case {
        const char* what;
        std::string existing;
        bool resume;
        bool received;
        int32_t first_zrpos;
    } cases[] = {
        {"resumed at its size", data.substr(0, 3000), true, true, 3000},
        {"resume asked, not shorter", data, true, false, -1},
        {"resume asked, longer", data + "tail", true, false, -1},
        {"no resume", data.substr(0, 3000), false, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DownloadSession s;
        WriteFile(s.Path("RES.TXT"), c.existing);
        ZFile f = File("res.txt", data);
        f.resume = c.resume;
        ZmodemSender sender({f});
        ASSERT_TRUE(s.Download(sender));
        EXPECT_TRUE(sender.completed());
        EXPECT_EQ(sender.results()[0], c.received ? Result::Sent : Result::Skipped);
        EXPECT_EQ(sender.Count(bkr::ZSKIP), c.received ? 0 : 1);
        if (c.received) {
            ASSERT_FALSE(sender.Positions(bkr::ZRPOS).empty());
            EXPECT_EQ(sender.Positions(bkr::ZRPOS)[0], c.first_zrpos);
            EXPECT_EQ(ReadFile(s.Path("RES.TXT")), data);
            EXPECT_EQ(sender.data_bytes_written(), 7000u) << "only the rest was sent";
        } else {
            EXPECT_EQ(ReadFile(s.Path("RES.TXT")), c.existing) << "left alone";
        }
    }
}

TEST(ZmodemReceiver, ASkipIsFollowedByOneZskipAndLogsItsOwnLine) {
    DownloadSession s;
    WriteFile(s.Path("EXISTS.TXT"), "already here");
    ZSenderOptions o;
    // NEXT.TXT's first header is damaged, so the receiver invites it again.
    o.damage_headers = {{bkr::ZFILE, 2}};
    const std::vector<ZFile> files = {File("FIRST.TXT", Text(8000)), File("EXISTS.TXT", Text(4000)),
                                      File("NEXT.TXT", Text(3000, 1))};
    ZmodemSender sender(files, o);
    ASSERT_TRUE(s.Download(sender));
    EXPECT_TRUE(sender.completed());
    EXPECT_EQ(sender.results(), (std::vector<Result>{Result::Sent, Result::Skipped, Result::Sent}));
    EXPECT_EQ(sender.Count(bkr::ZSKIP), 1);
    // The invitation that follows the ZSKIP is a ZRINIT again.
    const auto& heard = sender.heard();
    auto skip = std::find_if(heard.begin(), heard.end(),
                             [](const peers::ZHeard& h) { return h.type == bkr::ZSKIP; });
    ASSERT_NE(skip, heard.end());
    ASSERT_NE(skip + 1, heard.end());
    EXPECT_EQ((skip + 1)->type, bkr::ZRINIT);
    EXPECT_EQ(ReadFile(s.Path("EXISTS.TXT")), "already here");
    EXPECT_EQ(ReadFile(s.Path("NEXT.TXT")), files[2].data);

    const std::vector<std::string> log = s.LogLines();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_TRUE(StartsWith(log[0], "FIRST.TXT       8000 ")) << log[0];
    EXPECT_TRUE(StartsWith(log[1], "EXISTS.TXT         0 ")) << log[1];
    EXPECT_NE(log[1].find(" [   0] ER["), std::string::npos) << log[1];
    EXPECT_TRUE(StartsWith(log[2], "NEXT.TXT        3000 ")) << log[2];
}

// ---- Errors inside a file --------------------------------------------------

struct Trouble {
    const char* what;
    ZSenderOptions options;
    bool completes;
    int errors;      // ErrorCount afterwards; -1: at least one
    int zrpos;       // ZRPOS headers the sender heard; -1: not checked
};

TEST(ZmodemReceiver, DamagedAndMisplacedFramesAreAskedForAgain) {
    const ZFile f = File("HARD.TXT", Text(12000, 9));
    auto with = [](auto set) {
        ZSenderOptions o;
        set(o);
        return o;
    };
    const Trouble cases[] = {
        {"20 damaged in a row", with([](ZSenderOptions& o) { o.damage = {{0, 1, 20}}; }), true, 20, 21},
        {"21 damaged in a row", with([](ZSenderOptions& o) { o.damage = {{0, 1, 21}}; }), false, 21, 21},
        {"good data between", with([](ZSenderOptions& o) { o.damage = {{0, 1, 15}, {0, 3, 15}}; }), true, 30, 31},
        {"damaged across the transfer",
         with([](ZSenderOptions& o) { o.damage = {{-1, 2}, {-1, 9}, {-1, 16}}; }), true, -1, -1},
        {"damaged ZDATA header", with([](ZSenderOptions& o) { o.damage_headers = {{bkr::ZDATA, 0}}; }), true, 1, 2},
        {"damaged ZEOF header", with([](ZSenderOptions& o) { o.damage_headers = {{bkr::ZEOF, 0}}; }), true, 1, 2},
        {"ZDATA at a wrong position",
         with([](ZSenderOptions& o) { o.inject = {{0, 0, peers::wire::BinaryHeader(bkr::ZDATA, 5)}}; }), true, -1, -1},
        {"ZNAK from the sender",
         with([](ZSenderOptions& o) { o.inject = {{0, 0, peers::wire::HexHeader(bkr::ZNAK, 0)}}; }), true, -1, -1},
        {"ZEOF at a wrong position", with([](ZSenderOptions& o) {
             o.frame_ends = "h";  // the receiver waits for a header after each subpacket
             o.inject = {{0, 4096, peers::wire::BinaryHeader(bkr::ZEOF, 11000)}};
         }), true, 0, 1},
        {"ZFILE repeated", with([](ZSenderOptions& o) { o.repeat_zfile_of = 0; }), true, 0, 2},
    };
    for (const Trouble& c : cases) {
        SCOPED_TRACE(c.what);
        DownloadSession s;
        ZmodemSender sender({f}, c.options);
        ASSERT_TRUE(s.Download(sender));
        const bkr::TransferState& ts = s.image().Transfer;
        if (c.errors >= 0) {
            EXPECT_EQ(ts.File.ErrorCount, c.errors);
        } else {
            EXPECT_GE(ts.File.ErrorCount, 1);
        }
        if (c.zrpos >= 0) {
            EXPECT_EQ(sender.Count(bkr::ZRPOS), c.zrpos);
        }
        const std::vector<std::string> log = s.LogLines();
        ASSERT_EQ(log.size(), 1u);
        char errors[16];
        std::snprintf(errors, sizeof errors, "ER[%2d]", ts.File.ErrorCount);
        EXPECT_NE(log[0].find(errors), std::string::npos) << log[0];
        if (c.completes) {
            EXPECT_TRUE(sender.completed());
            EXPECT_EQ(ts.Outcome, DownloadOutcome::Completed);
            EXPECT_EQ(ReadFile(s.Path("HARD.TXT")), f.data);
        } else {
            EXPECT_TRUE(sender.saw_cancel());
            EXPECT_EQ(ts.Outcome, DownloadOutcome::Failed);
            EXPECT_EQ(ReadFile(s.Path("HARD.TXT")), f.data.substr(0, 1024)) << "what came whole stays";
            EXPECT_TRUE(StartsWith(log[0], "HARD.TXT        1024 ")) << log[0];
            ExpectNextDownloadWorks(s);
        }
    }
}

TEST(ZmodemReceiver, AnUnexpectedFrameInsideAFileEndsTheBatch) {
    for (uint8_t type : {bkr::ZRQINIT, bkr::ZSINIT, bkr::ZFIN, bkr::ZRINIT}) {
        SCOPED_TRACE(static_cast<int>(type));
        DownloadSession s;
        ZSenderOptions o;
        o.inject = {{0, 0, peers::wire::HexHeader(type, 0)}};
        ZmodemSender sender({File("ODD.TXT", Text(5000)), File("NOT.TXT", "never")}, o);
        ASSERT_TRUE(s.Download(sender));
        EXPECT_TRUE(sender.saw_cancel());
        EXPECT_EQ(s.image().Transfer.Outcome, DownloadOutcome::Failed);
        EXPECT_FALSE(FileExists(s.Path("NOT.TXT")));
        const std::vector<std::string> log = s.LogLines();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_TRUE(StartsWith(log[0], "ODD.TXT            0 ")) << log[0];
        ExpectNextDownloadWorks(s);
    }
}

// ---- Cancelled, aborted and failed downloads ---------------------------------

TEST(ZmodemReceiver, TheSendersCancelSequenceEndsTheBatch) {
    const ZFile first = File("FIRST.TXT", Text(20000));
    {
        SCOPED_TRACE("inside a file");
        DownloadSession s;
        ZSenderOptions o;
        o.cancel_after = 5000;
        ZmodemSender sender({first}, o);
        ASSERT_TRUE(s.Download(sender));
        EXPECT_EQ(sender.end(), ZmodemSender::End::CancelledBySender);
        EXPECT_EQ(s.image().Transfer.Outcome, DownloadOutcome::Failed);
        EXPECT_EQ(ReadFile(s.Path("FIRST.TXT")), first.data.substr(0, 5120)) << "every whole subpacket";
        const std::vector<std::string> log = s.LogLines();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_TRUE(StartsWith(log[0], "FIRST.TXT       5120 ")) << log[0];
        ExpectNextDownloadWorks(s);
    }
    {
        SCOPED_TRACE("inside a subpacket");
        DownloadSession s;
        ZSenderOptions o;
        o.inject = {{0, 5120, std::string(500, '#') + peers::wire::CancelSequence()}};
        ZmodemSender sender({first}, o);
        ASSERT_TRUE(s.Download(sender));
        EXPECT_EQ(s.image().Transfer.Outcome, DownloadOutcome::Failed);
        EXPECT_EQ(ReadFile(s.Path("FIRST.TXT")), first.data.substr(0, 5120)) << "no unchecked bytes";
        ExpectNextDownloadWorks(s);
    }
    {
        SCOPED_TRACE("while a file header is awaited");
        DownloadSession s;
        ZSenderOptions o;
        o.inject = {{1, -1, peers::wire::CancelSequence()}};
        ZmodemSender sender({first, File("SECOND.TXT", "x")}, o);
        ASSERT_TRUE(s.Download(sender));
        EXPECT_EQ(ReadFile(s.Path("FIRST.TXT")), first.data);
        EXPECT_FALSE(FileExists(s.Path("SECOND.TXT")));
        EXPECT_EQ(s.image().Transfer.File.ErrorCount, 1) << "the ZCAN counts";
        EXPECT_EQ(s.image().Transfer.Outcome, DownloadOutcome::Failed);
        EXPECT_TRUE(sender.saw_cancel()) << "and is answered with the cancel sequence";
        EXPECT_EQ(s.LogLines().size(), 1u);
        ExpectNextDownloadWorks(s);
    }
}

TEST(ZmodemReceiver, ALostCarrierEndsTheFileAtOnce) {
    DownloadSession s;
    const ZFile f = File("LOST.TXT", Text(20000));
    ZSenderOptions o;
    o.hang_up_after = 8192;
    ZmodemSender sender({f, File("AFTER.TXT", "x")}, o);
    ASSERT_TRUE(s.Download(sender));
    const bkr::TransferState& ts = s.image().Transfer;
    EXPECT_EQ(ts.Outcome, DownloadOutcome::Failed);
    EXPECT_EQ(ts.File.ErrorCount, 0) << "nobody is asked again";
    EXPECT_LT(s.elapsed(), 10 * pc98::kSecond);
    EXPECT_EQ(ReadFile(s.Path("LOST.TXT")), f.data.substr(0, 8192));
    EXPECT_FALSE(FileExists(s.Path("AFTER.TXT")));
    const std::vector<std::string> log = s.LogLines();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(StartsWith(log[0], "LOST.TXT        8192 ")) << log[0];
    ExpectNextDownloadWorks(s);
}

TEST(ZmodemReceiver, TheAbortChordEndsTheFileAndKeepsWhatWasWritten) {
    DownloadSession s;
    const ZFile big = File("BIG.BIN", Binary(60000, 7));
    ZmodemSender sender({big, File("AFTER.TXT", "x")});
    pc98::Keyboard& keyboard = s.m().machine().keyboard();
    bool pressed = false;
    ASSERT_TRUE(s.Download(sender, 600 * pc98::kSecond, [&] {
        if (!pressed && sender.data_bytes_written() > 20000) {
            keyboard.Hold({pc98::Key::Shift, pc98::Key::Ctrl, pc98::Key::Grph});
            pressed = true;
        }
    }));
    keyboard.Hold({});
    ASSERT_TRUE(pressed);
    EXPECT_TRUE(sender.saw_cancel());
    EXPECT_EQ(s.image().Transfer.Outcome, DownloadOutcome::Failed);
    const std::string got = ReadFile(s.Path("BIG.BIN"));
    EXPECT_GT(got.size(), 0u);
    EXPECT_LT(got.size(), big.data.size());
    EXPECT_EQ(got, big.data.substr(0, got.size())) << "a clean prefix";
    EXPECT_FALSE(FileExists(s.Path("AFTER.TXT")));
    const std::vector<std::string> log = s.LogLines();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(StartsWith(log[0], "BIG.BIN     ")) << log[0];
    ExpectNextDownloadWorks(s);
}

TEST(ZmodemReceiver, AFullDriveEndsTheBatchWithTheCancelSequence) {
    struct Case {
        const char* what;
        uint64_t free;
        std::size_t size;
    } cases[] = {
        {"a write within the file", 10000, 30000},
        {"the last piece", 6500, 7000},
        {"the only piece", 100, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DownloadSession s;
        s.m().machine().dos().drives().Get(2)->free_bytes = c.free;
        const ZFile big = File("FULL.BIN", Binary(c.size));
        ZmodemSender sender({big, File("AFTER.TXT", "x")});
        ASSERT_TRUE(s.Download(sender));
        EXPECT_TRUE(sender.saw_cancel());
        EXPECT_NE(sender.results()[0], Result::Sent) << "never acknowledged";
        EXPECT_EQ(s.image().Transfer.Outcome, DownloadOutcome::Failed);
        EXPECT_EQ(ReadFile(s.Path("FULL.BIN")), big.data.substr(0, c.free));
        EXPECT_FALSE(FileExists(s.Path("AFTER.TXT")));
        s.m().machine().dos().drives().Get(2)->free_bytes.reset();
        ExpectNextDownloadWorks(s);
    }
}

TEST(ZmodemReceiver, AWriteProtectedDriveEndsTheBatchCleanly) {
    DownloadSession s;
    s.m().machine().dos().drives().Get(2)->write_protected = true;
    ZmodemSender sender({File("WP.TXT", Text(3000)), File("AFTER.TXT", "x")});
    ASSERT_TRUE(s.Download(sender));
    EXPECT_TRUE(sender.saw_cancel());
    EXPECT_EQ(s.image().Transfer.Outcome, DownloadOutcome::Failed);
    EXPECT_EQ(sender.results()[0], Result::Failed);
    EXPECT_FALSE(FileExists(s.Path("WP.TXT")));
    EXPECT_FALSE(FileExists(s.Path("DWLOG.BKR")));
    // Six retries, then Fail (not Ignore, which would pretend it worked).
    const auto& errors = s.m().machine().dos().critical_errors();
    ASSERT_GE(errors.size(), 7u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(errors[static_cast<std::size_t>(i)].answer, 1) << i;
    EXPECT_EQ(errors[6].answer, 3);
    EXPECT_EQ(s.m().machine().dos().default_int24_calls(), 0u) << "the user is never asked";
    s.m().machine().dos().drives().Get(2)->write_protected = false;
    ExpectNextDownloadWorks(s);
}

TEST(ZmodemReceiver, AFileThatCannotBeCreatedIsLoggedWithItsOwnName) {
    DownloadSession s;
    // A folder of that name is there: DOS cannot create the file.
    std::filesystem::create_directories(s.folder() + "/A_B.C");
    ZmodemSender sender({File("GOOD.TXT", Text(7000)), File("A.B.C", "x"), File("AFTER.TXT", "x")});
    ASSERT_TRUE(s.Download(sender));
    EXPECT_TRUE(sender.saw_cancel());
    EXPECT_EQ(s.image().Transfer.Outcome, DownloadOutcome::Failed);
    EXPECT_FALSE(FileExists(s.Path("AFTER.TXT")));
    const std::vector<std::string> log = s.LogLines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(StartsWith(log[1], "A_B.C              0 ")) << log[1];
    EXPECT_NE(log[1].find(" [   0] ER["), std::string::npos) << log[1];
}

// ---- Names ---------------------------------------------------------------

TEST(ZmodemReceiver, HostileNamesStayInTheFolderAndNeverTouchTheLog) {
    DownloadSession s;
    WriteFile(s.m().drive_c() + "/KEEP.TXT", "root file");
    WriteFile(s.Path("DWLOG.BKR"), "earlier line\r\n");
    struct Case {
        const char* sent;
        const char* stored;  // nullptr: skipped
    } cases[] = {
        {"../UP.TXT", "UP.TXT"},
        {"..\\UP2.TXT", "UP2.TXT"},
        {"C:KEEP.TXT", "KEEP.TXT"},
        {"C:\\ROOT.TXT", "ROOT.TXT"},
        {"\\DL\\..\\ABS.TXT", "ABS.TXT"},
        {"/etc/passwd", "PASSWD"},
        {"dir/", nullptr},
        {"", nullptr},
        {".", nullptr},
        {"..", nullptr},
        {"a/..", nullptr},
        {"DWLOG.BKR", nullptr},
        {"dwlog.bkr", nullptr},
        {"dwlog.bkrx", nullptr},
        {"sub\\DwLog.Bkr", nullptr},
        {"DWLOG.BKR ", nullptr},
        {"GOOD.TXT", "GOOD.TXT"},
    };
    std::vector<ZFile> files;
    int skipped = 0;
    for (const Case& c : cases) {
        files.push_back(File(c.sent, std::string("data of ") + c.sent));
        if (!c.stored) ++skipped;
    }
    ZmodemSender sender(files);
    ASSERT_TRUE(s.Download(sender));
    EXPECT_TRUE(sender.completed()) << "skipped names do not end the batch";
    EXPECT_EQ(sender.Count(bkr::ZSKIP), skipped);
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].name);
        EXPECT_EQ(sender.results()[i], cases[i].stored ? Result::Sent : Result::Skipped);
        if (cases[i].stored) {
            EXPECT_EQ(ReadFile(s.Path(cases[i].stored)), files[i].data);
        }
    }
    EXPECT_EQ(s.FilesOutsideFolder(), std::vector<std::string>{"KEEP.TXT"});
    EXPECT_EQ(ReadFile(s.m().drive_c() + "/KEEP.TXT"), "root file");
    const std::vector<std::string> log = s.LogLines();
    ASSERT_EQ(log.size(), files.size() + 1);
    EXPECT_EQ(log[0], "earlier line");
    for (const std::string& line : log) EXPECT_EQ(line.find("data of"), std::string::npos) << "log overwritten";
}

// A name DOS cannot create, or one that opens a device, is stored under a
// valid name; the file is received and the batch goes on.
TEST(ZmodemReceiver, NamesDosCannotTakeAreMadeValidAndTheBatchGoesOn) {
    DownloadSession s;
    struct Case {
        const char* sent;
        const char* stored;
    } cases[] = {
        {"archive.tar.gz", "ARCHIVE_.GZ"},
        {"a+b.txt", "A_B.TXT"},
        {"semi;colon", "SEMI_COL"},
        {"x[1].txt", "X_1_.TXT"},
        {"tab\tname=1,2", "TAB_NAME"},
        {".profile", "_PROFILE"},
        {"notes.", "NOTES"},
        {"  .txt", "_.TXT"},
        // Trail bytes 5Bh, 5Dh, 7Ch and 5Ch stay as they are.
        {"\x83\x5B\x83\x5D\x83\x7C.\x83\x5C", "\x83\x5B\x83\x5D\x83\x7C.\x83\x5C"},
        // The devices DOS resolves whatever the extension.
        {"aux.c", "_AUX.C"},
        {"con", "_CON"},
        {"Prn.txt", "_PRN.TXT"},
        {"nul", "_NUL"},
        {"clock$", "_CLOCK$"},
        {"com4.log", "_COM4.LOG"},
        {"lpt1", "_LPT1"},
        {"CONSOLE", "CONSOLE"},
        {"com5", "COM5"},
    };
    std::vector<ZFile> files;
    for (const Case& c : cases) files.push_back(File(c.sent, std::string("data of ") + c.stored));
    ZmodemSender sender(files);
    ASSERT_TRUE(s.Download(sender));
    EXPECT_TRUE(sender.completed());
    EXPECT_EQ(s.image().Transfer.Outcome, DownloadOutcome::Completed);
    const std::vector<std::string> log = s.LogLines();
    ASSERT_EQ(log.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(cases[i].sent);
        EXPECT_EQ(sender.results()[i], Result::Sent);
        EXPECT_EQ(ReadFile(s.Path(cases[i].stored)), files[i].data);
        EXPECT_EQ(log[i].substr(0, 12).find(cases[i].stored), 0u) << log[i];
    }
    EXPECT_TRUE(s.FilesOutsideFolder().empty());
    EXPECT_EQ(s.m().Console().find("data of"), std::string::npos) << "nothing went to a device";
}

// Long names that DOS cuts to the same 8.3 name: a later file of the batch
// never continues or replaces an earlier one, it gets a name of its own. A
// file left by an earlier download is still resumed by its name.
TEST(ZmodemReceiver, LaterFilesOfTheBatchNeverGoIntoAnEarlierOnesFile) {
    DownloadSession s;
    std::vector<ZFile> files = {File("longname1.txt", Text(9000, 1)), File("longname2.txt", Text(5000, 2)),
                                File("longname3.txt", Text(7000, 3)), File("LONGNAME.TXT", Text(100, 4))};
    for (ZFile& f : files) f.resume = true;  // sz -r
    s.Write("LONGNAME.TXT", files[0].data.substr(0, 3000));
    s.Write("LONGNA~1.TXT", "someone else's");
    ZmodemSender sender(files);
    ASSERT_TRUE(s.Download(sender));
    EXPECT_TRUE(sender.completed());
    EXPECT_EQ(ReadFile(s.Path("LONGNAME.TXT")), files[0].data) << "resumed from the earlier download";
    EXPECT_EQ(ReadFile(s.Path("LONGNA~1.TXT")), "someone else's");
    EXPECT_EQ(ReadFile(s.Path("LONGNA~2.TXT")), files[1].data);
    EXPECT_EQ(ReadFile(s.Path("LONGNA~3.TXT")), files[2].data);
    EXPECT_EQ(ReadFile(s.Path("LONGNA~4.TXT")), files[3].data);
    const std::vector<std::string> log = s.LogLines();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_TRUE(StartsWith(log[0], "LONGNAME.TXT    9000 ")) << log[0];
    EXPECT_TRUE(StartsWith(log[1], "LONGNA~2.TXT    5000 ")) << log[1];
    EXPECT_TRUE(StartsWith(log[2], "LONGNA~3.TXT    7000 ")) << log[2];
    EXPECT_TRUE(StartsWith(log[3], "LONGNA~4.TXT     100 ")) << log[3];
}

// A batch of more files with one 8.3 name than "~99" could number: each is
// stored, under LONGNA~1 to ~9, LONGN~10 to ~99, LONG~100 and on.
TEST(ZmodemReceiver, EveryFileOfABatchOfOneNameGetsANameOfItsOwn) {
    DownloadSession s;
    constexpr int kFiles = 110;
    std::vector<ZFile> files;
    for (int i = 0; i < kFiles; ++i) files.push_back(File("longname" + std::to_string(i) + ".txt", Text(100, i)));
    ZmodemSender sender(files);
    ASSERT_TRUE(s.Download(sender));
    EXPECT_TRUE(sender.completed());
    EXPECT_EQ(s.image().Transfer.Outcome, DownloadOutcome::Completed);
    for (int i = 0; i < kFiles; ++i) {
        const std::string n = std::to_string(i);
        const std::string stored = i == 0 ? "LONGNAME.TXT" : std::string("LONGNAME").substr(0, 7 - n.size()) + "~" + n + ".TXT";
        EXPECT_EQ(ReadFile(s.Path(stored)), files[i].data) << stored;
    }
    EXPECT_EQ(s.LogLines().size(), static_cast<std::size_t>(kFiles));
    EXPECT_EQ(s.image().Status->NoFreeNames, 0);
    EXPECT_EQ(s.image().Status->UnsafeNames, 0);
}

TEST(ZmodemReceiver, DoubleByteNamesKeepTheirPairs) {
    DownloadSession s;
    struct Case {
        const char* sent;
        const char* stored;
    } cases[] = {
        {"\x95\x5C.txt", "\x95\x5C.TXT"},              // 表: trail 5Ch is no separator
        {"\x82\x61z.txt", "\x82\x61Z.TXT"},            // trail 61h stays as it is
        {"x\\\x95\x5C\x95\x5C.txt", "\x95\x5C\x95\x5C.TXT"},
        {"\x95\x5C/\x8A\xBF.txt", "\x8A\xBF.TXT"},     // "/" after a pair separates
    };
    std::vector<ZFile> files;
    for (const Case& c : cases) files.push_back(File(c.sent, std::string("data ") + c.stored));
    ZmodemSender sender(files);
    ASSERT_TRUE(s.Download(sender));
    EXPECT_TRUE(sender.completed());
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(ReadFile(s.Path(cases[i].stored)), files[i].data) << i;
    EXPECT_TRUE(s.FilesOutsideFolder().empty());
}

}  // namespace
