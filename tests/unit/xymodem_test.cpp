// The XMODEM, XMODEM-1K and YMODEM receiver through the resident program,
// with the in-process sender at the far end, in free time.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "peers/wire/zmodem_frames.h"
#include "peers/xymodem_sender.h"
#include "tests/support/download_session.h"
#include "tests/support/protocol_peers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/download_session.h"  // ModificationTime

namespace {

using pc98::kSecond;
using peers::XyFaults;
using peers::XyFile;
using peers::XymodemSender;
using peers::XySenderConfig;
using peers::XyVariant;
using testing_support::DownloadSession;
using testing_support::Bytes;
using testing_support::ModificationTime;
using testing_support::Pattern;
using testing_support::SameBytes;

constexpr char NAK = 0x15;
constexpr char ACK = 0x06;
constexpr char CAN = 0x18;
const std::string kCancelSequence = peers::wire::CancelSequence();
// 1993-06-13 19:33:20 UTC, octal 5406700400: 1993-06-14 04:33:20 on the PC-98.
constexpr int64_t kSenderTime = 740000000;
// The DOS clock's start, 1993-06-14 04:33:20 JST, in Unix seconds.
constexpr int64_t kClockStartUtc = DownloadSession::kClockStart - 9 * 3600;

XyFile File(const std::string& name, const std::string& data,
            std::optional<int64_t> mtime = std::nullopt) {
    XyFile f;
    f.name = name;
    f.data = Bytes(data);
    f.mtime = mtime;
    return f;
}

XySenderConfig Config(XyVariant v, std::vector<XyFile> files, XyFaults faults = {}) {
    XySenderConfig c;
    c.variant = v;
    c.files = std::move(files);
    c.faults = faults;
    c.linger = 30 * kSecond;  // hears the receiver's last bytes too
    return c;
}

// `data` padded with the sender's fill to whole blocks of `block` bytes.
std::string Padded(const std::string& data, std::size_t block) {
    std::string s = data;
    while (s.size() % block) s.push_back(0x1A);
    return s;
}

std::string Times(int n, char c) { return std::string(static_cast<std::size_t>(n), c); }

bool Contains(const std::string& line, const std::string& part) {
    return line.find(part) != std::string::npos;
}

TEST(XModem, FileArrivesAsWholeBlocksAndIsLogged) {
    DownloadSession s;
    // Eleven blocks: eight reach the file through the hold buffer, three are
    // still held at the EOT and are written by the dispatcher.
    const std::string data = Pattern(1300, 1);
    XymodemSender sender(Config(XyVariant::Xmodem, {File("", data)}));
    ASSERT_TRUE(s.Download(sender, 'X', "GOT.DAT"));
    EXPECT_TRUE(sender.result().completed);
    EXPECT_TRUE(SameBytes(s.Read("GOT.DAT"), Padded(data, 128))) << "no size is known: the fill stays";
    EXPECT_EQ(sender.result().from_receiver, NAK + Times(12, ACK));
    EXPECT_EQ(s.ts().Outcome, bkr::DownloadOutcome::Completed);
    const auto log = s.LogLines();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].substr(0, 20), "X:YMODEM        1408");
    EXPECT_TRUE(Contains(log[0], "ER[ 0] [X]")) << log[0];
}

TEST(XModem, FaultsInACycleAreAnsweredAndTheFileStaysWhole) {
    struct Case {
        const char* what;
        XyVariant variant;
        char code;
        XyFaults faults;
        std::string answers;  // what the receiver sends, handshake first
        int errors;
    } cases[] = {
        {"repeated block", XyVariant::Xmodem, 'X', {.repeat_block = 2}, NAK + Times(5, ACK), 0},
        {"bad checksum", XyVariant::Xmodem, 'X', {.bad_check_block = 2},
         NAK + std::string{ACK, NAK} + Times(3, ACK), 1},
        {"wrong block number", XyVariant::Xmodem, 'X', {.wrong_number_block = 2},
         NAK + std::string{ACK, NAK} + Times(3, ACK), 1},
        {"repeated 1K block", XyVariant::Xmodem1K, 'K', {.repeat_block = 3}, "C" + Times(5, ACK), 0},
        {"bad CRC", XyVariant::Xmodem1K, 'K', {.bad_check_block = 2},
         "C" + std::string{ACK, NAK} + Times(3, ACK), 1},
        {"wrong 1K block number", XyVariant::Xmodem1K, 'K', {.wrong_number_block = 1},
         "C" + std::string{NAK} + Times(4, ACK), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DownloadSession s;
        const std::size_t block = c.variant == XyVariant::Xmodem ? 128 : 1024;
        const std::string data = Pattern(block * 2 + 50, 2);  // three blocks
        XymodemSender sender(Config(c.variant, {File("", data)}, c.faults));
        ASSERT_TRUE(s.Download(sender, c.code, "GOT.DAT"));
        EXPECT_TRUE(SameBytes(s.Read("GOT.DAT"), Padded(data, block)));
        EXPECT_EQ(sender.result().from_receiver, c.answers);
        const auto log = s.LogLines();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_TRUE(Contains(log[0], "ER[ " + std::to_string(c.errors) + "]")) << log[0];
        EXPECT_EQ(s.ts().Outcome, bkr::DownloadOutcome::Completed);
    }
}

TEST(XModem, ChecksumOfA1KBlockCoversTheWholeBlock) {
    // 1,024-byte blocks after a NAK handshake carry the sum of all their
    // bytes: good ones are taken, a wrong sum is still rejected.
    DownloadSession s;
    const std::string data = Pattern(3000, 3);
    XymodemSender sender(Config(XyVariant::Xmodem1K, {File("", data)}, {.bad_check_block = 2}));
    ASSERT_TRUE(s.Download(sender, 'X', "GOT.DAT"));
    EXPECT_TRUE(SameBytes(s.Read("GOT.DAT"), Padded(data, 1024)));
    EXPECT_EQ(sender.result().from_receiver, NAK + (std::string{ACK, NAK} + Times(3, ACK)));
}

TEST(XModem, BlockNumbersWrapPastTwoHundredFiftyFive) {
    // Under Y a sender without header block still reaches block 256, which
    // carries the number 0 and is data, not a header block.
    struct Case {
        char code;
        XyVariant variant;
        const char* name;
    } cases[] = {{'X', XyVariant::Xmodem, "GOT.DAT"}, {'Y', XyVariant::Xmodem1K, "YMODEM.BKR"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        DownloadSession s;
        const std::string data = Pattern(300 * 128, 4);
        XymodemSender sender(Config(c.variant, {File("", data)}, {.short_blocks_first = 300}));
        ASSERT_TRUE(s.Download(sender, c.code, c.code == 'X' ? c.name : ""));
        EXPECT_TRUE(sender.result().completed);
        EXPECT_TRUE(SameBytes(s.Read(c.name), data));
        EXPECT_EQ(s.ts().File.ErrorCount, 0);
    }
}

TEST(XModem, ASenderThatNeverStartsCostsTwentyOneNaks) {
    for (char code : {'X', 'K'}) {
        SCOPED_TRACE(code);
        DownloadSession s;
        s.Write("GOT.DAT", "an older file");
        XySenderConfig c = Config(XyVariant::Xmodem, {File("", "")}, {.never_start = true});
        c.handshake_timeout = 120 * kSecond;
        XymodemSender sender(c);
        ASSERT_TRUE(s.Download(sender, code, "GOT.DAT"));
        const std::string handshake = code == 'X' ? std::string{NAK} : "C";
        EXPECT_EQ(sender.result().from_receiver, handshake + Times(21, NAK));
        // Each NAK follows a wait of 200 yields for the header byte.
        EXPECT_GT(s.elapsed(), 21 * 200 * 5 * kSecond / 57);
        EXPECT_EQ(s.ts().Outcome, bkr::DownloadOutcome::Failed);
        EXPECT_TRUE(SameBytes(s.Read("GOT.DAT"), "an older file")) << "nothing arrived: the file is kept";
        const auto log = s.LogLines();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_TRUE(Contains(log[0], "ER[21]")) << log[0];
    }
}

TEST(XModem, CanFromTheSenderEndsWithTheCancelSequence) {
    DownloadSession s;
    const std::string data = Pattern(1000, 5);
    XymodemSender sender(Config(XyVariant::Xmodem, {File("", data)}, {.cancel_after = 2}));
    ASSERT_TRUE(s.Download(sender, 'X', "GOT.DAT"));
    // One CAN back at once, the second CAN is rejected as a block number,
    // then the cancel sequence.
    EXPECT_EQ(sender.result().from_receiver, NAK + (std::string{ACK, ACK, CAN, NAK} + kCancelSequence));
    EXPECT_TRUE(SameBytes(s.Read("GOT.DAT"), data.substr(0, 256))) << "what arrived before stays";
    EXPECT_EQ(s.ts().Outcome, bkr::DownloadOutcome::Failed);
    ASSERT_EQ(s.LogLines().size(), 1u);
}

TEST(XModem, AbortEndsTheFileWithTheCancelSequence) {
    DownloadSession s;
    XymodemSender sender(Config(XyVariant::Xmodem1K, {File("", Pattern(40000, 21))}));
    bool asked = false;
    ASSERT_TRUE(s.Download(sender, 'K', "GOT.DAT", [&] {
        if (!asked && s.ts().File.ReceivedPos >= 8192) {
            asked = true;
            s.m().Request('R');
        }
    }));
    ASSERT_TRUE(asked);
    EXPECT_FALSE(sender.result().completed);
    EXPECT_NE(sender.result().from_receiver.find(kCancelSequence), std::string::npos);
    EXPECT_EQ(s.ts().Outcome, bkr::DownloadOutcome::Failed);
    EXPECT_LT(s.Read("GOT.DAT").size(), 40000u);
    EXPECT_EQ(s.LogLines().size(), 1u);
}

TEST(XModem, ShortThenLongBlocksKeepTheirOrder) {
    DownloadSession s;
    const std::string data = Pattern(3 * 128 + 2 * 1024 + 300, 6);
    XymodemSender sender(Config(XyVariant::Xmodem1K, {File("", data)}, {.short_blocks_first = 3}));
    ASSERT_TRUE(s.Download(sender, 'K', "GOT.DAT"));
    const std::string got = s.Read("GOT.DAT");
    ASSERT_EQ(got.size(), 3u * 128 + 3 * 1024);
    EXPECT_TRUE(SameBytes(got.substr(0, data.size()), data));
}

TEST(XModem, FileWithoutSenderTimeGetsTheTimeOfReception) {
    DownloadSession s;
    XymodemSender sender(Config(XyVariant::Xmodem1K, {File("", Pattern(9000, 7))}));
    ASSERT_TRUE(s.Download(sender, 'K', "GOT.DAT"));
    const int64_t stamp = ModificationTime(s.Path("GOT.DAT"));
    EXPECT_GE(stamp, kClockStartUtc - 2);
    EXPECT_LE(stamp, kClockStartUtc + s.elapsed() / kSecond + 2);
}

TEST(XModem, AnOlderLongerFileKeepsNothingOfItsTail) {
    DownloadSession s;
    s.Write("GOT.DAT", Pattern(5000, 8));
    const std::string data = Pattern(700, 9);
    XymodemSender sender(Config(XyVariant::Xmodem, {File("", data)}));
    ASSERT_TRUE(s.Download(sender, 'X', "GOT.DAT"));
    EXPECT_TRUE(SameBytes(s.Read("GOT.DAT"), Padded(data, 128)));
}

TEST(XModem, WriteFailuresEndTheFileAsAFailure) {
    struct Case {
        const char* what;
        std::size_t size;
        uint64_t free;
        bool cancel_sequence;  // sent while the data still came
    } cases[] = {
        // Fails at the first write-out, mid-transfer.
        {"large file", 20000, 3000, true},
        // Everything is held until the end; the last write fails.
        {"small file", 3000, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DownloadSession s;
        s.m().machine().dos().drives().Get(2)->free_bytes = c.free;
        XymodemSender sender(Config(XyVariant::Xmodem1K, {File("", Pattern(c.size, 10))}));
        ASSERT_TRUE(s.Download(sender, 'K', "GOT.DAT"));
        EXPECT_EQ(s.ts().Outcome, bkr::DownloadOutcome::Failed);
        EXPECT_EQ(Contains(sender.result().from_receiver, kCancelSequence), c.cancel_sequence);
    }
}

TEST(YModem, FileIsCutToItsAnnouncedSizeAndStamped) {
    struct Case {
        std::size_t size;
        XyFaults faults;
        int errors;
    } cases[] = {
        {0, {}, 0},
        {1000, {}, 0},     // one 1K block, mostly fill
        {2048, {}, 0},     // no fill
        {6100, {}, 0},     // the fill is written out already and cut from the file
        {6200, {}, 0},     // the fill is still in the write buffer
        {1500, {.long_header = true}, 0},
        {1500, {.bad_header_crc = true}, 1},
        {1500, {.short_blocks_first = 5}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        DownloadSession s;
        const std::string data = Pattern(c.size, 11);
        XymodemSender sender(Config(XyVariant::Ymodem, {File("a/Report.txt", data, kSenderTime)}, c.faults));
        ASSERT_TRUE(s.Download(sender, 'Y'));
        EXPECT_TRUE(SameBytes(s.Read("REPORT.TXT"), data));
        EXPECT_EQ(ModificationTime(s.Path("REPORT.TXT")), kSenderTime);
        EXPECT_FALSE(s.Exists("YMODEM.BKR"));
        EXPECT_EQ(s.ts().Outcome, bkr::DownloadOutcome::Completed);
        const auto log = s.LogLines();
        ASSERT_EQ(log.size(), 1u);
        char head[32];
        std::snprintf(head, sizeof head, "REPORT.TXT  %8zu", c.size);
        EXPECT_EQ(log[0].substr(0, 20), head);
        EXPECT_TRUE(Contains(log[0], "ER[ " + std::to_string(c.errors) + "] [Y]")) << log[0];
    }
}

TEST(YModem, HeaderBlockOf1KIsAnsweredAfterItsCheckBytes) {
    DownloadSession s;
    XymodemSender sender(Config(XyVariant::Ymodem, {File("ONE.TXT", Pattern(10, 12))}, {.long_header = true}));
    ASSERT_TRUE(s.Download(sender, 'Y'));
    // C, then ACK and C for the header block, ACK for the block and the EOT.
    EXPECT_EQ(sender.result().from_receiver, "C" + std::string{ACK} + "C" + Times(2, ACK));
}

TEST(YModem, ExistingFileIsEmptiedFirst) {
    DownloadSession s;
    s.Write("REPORT.TXT", Pattern(9000, 13));
    const std::string data = Pattern(1234, 14);
    XymodemSender sender(Config(XyVariant::Ymodem, {File("REPORT.TXT", data)}));
    ASSERT_TRUE(s.Download(sender, 'Y'));
    EXPECT_TRUE(SameBytes(s.Read("REPORT.TXT"), data));
}

// The header block alone does not touch an existing file: a sender that
// stops before its first data block leaves it as it was.
TEST(YModem, AnExistingFileIsReplacedOnlyByDataThatArrive) {
    struct Case {
        const char* what;
        int cancel_after;  // blocks acknowledged before the sender's CAN; -1: none
        std::size_t kept;  // bytes of the new data in the file, the rest is the old
    } cases[] = {
        {"cancelled before the first block", 0, 0},
        {"cancelled after two blocks", 2, 2048},
        {"received whole", -1, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DownloadSession s;
        const std::string old = Pattern(70001, 21);
        s.Write("REPORT.TXT", old);
        const std::string data = Pattern(3000, 22);
        XyFaults faults;
        faults.cancel_after = c.cancel_after;
        XymodemSender sender(Config(XyVariant::Ymodem, {File("REPORT.TXT", data)}, faults));
        ASSERT_TRUE(s.Download(sender, 'Y'));
        const std::string got = s.Read("REPORT.TXT");
        if (c.kept == 0) {
            EXPECT_TRUE(SameBytes(got, old));
        } else {
            EXPECT_TRUE(SameBytes(got, data.substr(0, c.kept))) << "no old tail behind new data";
        }
    }
}

TEST(YModem, LaterFilesOfTheBatchNeverGoIntoAnEarlierOnesFile) {
    DownloadSession s;
    const std::vector<XyFile> files = {File("longname1.txt", Pattern(3000, 23)),
                                       File("longname2.txt", Pattern(1000, 24))};
    XymodemSender sender(Config(XyVariant::Ymodem, files));
    ASSERT_TRUE(s.Download(sender, 'T'));
    EXPECT_TRUE(sender.result().completed);
    EXPECT_TRUE(SameBytes(s.Read("LONGNAME.TXT"), Pattern(3000, 23)));
    EXPECT_TRUE(SameBytes(s.Read("LONGNA~1.TXT"), Pattern(1000, 24)));
    const auto log = s.LogLines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].substr(0, 20), "LONGNA~1.TXT    1000");
}

TEST(YModem, WithoutAHeaderBlockTheDataStayInTheScratchFile) {
    DownloadSession s;
    s.Write("YMODEM.BKR", Pattern(4000, 15));  // left by an earlier download
    const std::string data = Pattern(1500, 16);
    XymodemSender sender(Config(XyVariant::Xmodem1K, {File("", data)}));
    ASSERT_TRUE(s.Download(sender, 'Y'));
    EXPECT_TRUE(SameBytes(s.Read("YMODEM.BKR"), Padded(data, 1024)));
    const int64_t stamp = ModificationTime(s.Path("YMODEM.BKR"));
    EXPECT_GE(stamp, kClockStartUtc - 2);
    EXPECT_LE(stamp, kClockStartUtc + s.elapsed() / kSecond + 2);
    const auto log = s.LogLines();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].substr(0, 20), "X:YMODEM        2048");
}

TEST(YModem, BatchReceivesEveryFileAndEndsAtTheEmptyHeaderBlock) {
    DownloadSession s;
    const std::vector<XyFile> files = {
        File("EMPTY.DAT", "", kSenderTime),
        File("c:\\dir\\A.TXT", Pattern(1000, 17), kSenderTime),
        // Really named like the scratch file: a header block named it.
        File("ymodem.bkr", Pattern(200, 18), kSenderTime),
        File("B.BIN", Pattern(3333, 19)),
    };
    XymodemSender sender(Config(XyVariant::Ymodem, files));
    ASSERT_TRUE(s.Download(sender, 'T'));
    EXPECT_TRUE(sender.result().completed);
    EXPECT_EQ(sender.result().files_sent, 4);
    EXPECT_TRUE(SameBytes(s.Read("EMPTY.DAT"), ""));
    EXPECT_TRUE(SameBytes(s.Read("A.TXT"), Pattern(1000, 17)));
    EXPECT_TRUE(SameBytes(s.Read("YMODEM.BKR"), Pattern(200, 18)));
    EXPECT_TRUE(SameBytes(s.Read("B.BIN"), Pattern(3333, 19)));
    EXPECT_EQ(ModificationTime(s.Path("A.TXT")), kSenderTime);
    // A header block without a time: the time of reception.
    const int64_t stamp = ModificationTime(s.Path("B.BIN"));
    EXPECT_GE(stamp, kClockStartUtc - 2);
    EXPECT_LE(stamp, kClockStartUtc + s.elapsed() / kSecond + 2);
    EXPECT_EQ(s.ts().Outcome, bkr::DownloadOutcome::Completed);
    const auto log = s.LogLines();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].substr(0, 20), "EMPTY.DAT          0");
    EXPECT_EQ(log[1].substr(0, 20), "A.TXT           1000");
    EXPECT_EQ(log[2].substr(0, 20), "YMODEM.BKR       200");
    EXPECT_EQ(log[3].substr(0, 20), "B.BIN           3333");
    for (const auto& line : log) EXPECT_TRUE(Contains(line, "ER[ 0] [T]")) << line;
}

TEST(YModem, BatchEndWithoutFilesLeavesNothing) {
    DownloadSession s;
    XymodemSender sender(Config(XyVariant::Ymodem, {}));
    ASSERT_TRUE(s.Download(sender, 'T'));
    EXPECT_FALSE(s.Exists("YMODEM.BKR"));
    EXPECT_TRUE(s.LogLines().empty());
}

TEST(YModem, HeaderBlockNamesFollowTheSafeNameRule) {
    struct Case {
        const char* sent;
        const char* stored;  // null: refused
    } cases[] = {
        {"..\\..\\EVIL.TXT", "EVIL.TXT"},
        {"A:\\DL\\SUB\\OK.TXT", "OK.TXT"},
        {"unix/path/name.c", "NAME.C"},
        {"archive.tar.gz", "ARCHIVE_.GZ"},
        {"aux.c", "_AUX.C"},
        {"DWLOG.BKR", nullptr},
        {"dwlog.bkr", nullptr},
        {"..", nullptr},
        {"C:\\DIR\\", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        DownloadSession s;
        const std::string data = Pattern(700, 20);
        XymodemSender sender(Config(XyVariant::Ymodem, {File(c.sent, data)}));
        ASSERT_TRUE(s.Download(sender, 'T'));
        if (c.stored) {
            EXPECT_TRUE(SameBytes(s.Read(c.stored), data));
            EXPECT_EQ(s.ts().Outcome, bkr::DownloadOutcome::Completed);
        } else {
            // No ACK for the header block: the cancel sequence instead.
            EXPECT_EQ(sender.result().from_receiver, "C" + kCancelSequence);
            EXPECT_EQ(s.ts().Outcome, bkr::DownloadOutcome::Failed);
            EXPECT_TRUE(s.LogLines().empty()) << "the log is untouched";
        }
        EXPECT_FALSE(testing_support::FileExists(s.m().drive_c() + "/EVIL.TXT"));
    }
}

}  // namespace
