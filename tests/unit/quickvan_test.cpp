// The Quick Van receiver: its packets byte for byte, and whole transfers
// through the resident program with the Quick Van host in-process.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "peers/quickvan_host.h"
#include "resident/1_image/resident_image.h"
#include "resident/3_line/line_services.h"
#include "resident/7_receivers/quickvan.h"
#include "resident/8_program/wiring.h"
#include "tests/support/download_session.h"
#include "tests/support/protocol_peers.h"
#include "tests/support/temp_dir.h"

namespace {

using pc98::kSecond;
using peers::QuickVanHost;
using peers::QvHostConfig;
using peers::QvHostFile;
using testing_support::Bytes;
using testing_support::ModificationTime;
using testing_support::Pattern;
using testing_support::SameBytes;
using testing_support::DownloadSession;
using Packet = std::vector<uint8_t>;

constexpr char CAN = 0x18;
// Local time in these tests runs nine hours ahead of UTC. File modification times are compared in
// UTC, so a local second count has to lose these 32,400 seconds first.
constexpr int64_t kNineHours = 9 * 3600;
constexpr int64_t kClockStartUtc = DownloadSession::kClockStart - kNineHours;

// What the receiver sends, caught at the line services.
std::vector<uint8_t> g_sent;
// Gets the line engine and the byte but no test object, so the bytes have to go to a global. They
// stay in sending order, which lets a test compare a packet as a whole.
void CatchByte(const bkr::LineEngine&, uint8_t b) { g_sent.push_back(b); }

// Joins a resident image to a copy of the standard line services in which SendByte is replaced, so
// kLineServices itself stays unchanged. The image holds pointers to the members `services` and
// `status`, so a PacketLine must stay where it was built: a copy would still point into the first
// one.
struct PacketLine {
    bkr::StatusBlock status{};
    bkr::ResidentImage im;
    bkr::LineServices services = bkr::kLineServices;
    PacketLine() {
        services.SendByte = &CatchByte;
        im.Services = &services;
        im.Status = &status;
        // The capture outlives the object, so each new PacketLine has to empty it, or the packets
        // of an earlier case would stand in front of the new one.
        g_sent.clear();
    }
};

// A packet is 0x02, a letter, a value byte with its high bit set, digits for some letters, a check
// byte and a CR. The value byte carries seven bits, which is why 130 and 2 give the same A packet.
// P keeps 0x80 there and sends its count as decimal digits, with no digits at all for zero.
TEST(QuickVanPackets, BytesAreAsTheHostExpectsThem) {
    using Sender = void (*)(const bkr::Receiver&, uint16_t);
    // The check byte is the sum of the bytes before it, 0x02 included, cut to eight bits and with
    // the high bit set. For P with 7 blocks, 0x02 + 0x50 + 0x80 + 0x37 is 0x109, which leaves 0x09
    // and is sent as 0x89. For A with 0 the sum 0xC3 has the high bit already.
    struct Case {
        const char* what;
        Sender send;
        uint16_t value;
        Packet bytes;
    } cases[] = {
        {"P, new file", &bkr::QvSendPosition, 0, {0x02, 0x50, 0x80, 0xD2, 0x0D}},
        {"P, 7 blocks", &bkr::QvSendPosition, 7, {0x02, 0x50, 0x80, 0x37, 0x89, 0x0D}},
        {"P, 1234 blocks", &bkr::QvSendPosition, 1234, {0x02, 0x50, 0x80, '1', '2', '3', '4', 0x9C, 0x0D}},
        {"R, 18", &bkr::QvSendParameter, 18, {0x02, 0x52, 0x80, 0x31, 0x30, 0x31, 0x38, 0x30, 0xCE, 0x0D}},
        {"R, 9", &bkr::QvSendParameter, 9, {0x02, 0x52, 0x80, 0x31, 0x30, 0x30, 0x39, 0x30, 0xCE, 0x0D}},
        {"A, 0", &bkr::QvSendAck, 0, {0x02, 0x41, 0x80, 0xC3, 0x0D}},
        {"A, 130 wraps to 2", &bkr::QvSendAck, 130, {0x02, 0x41, 0x82, 0xC5, 0x0D}},
        {"A, 2", &bkr::QvSendAck, 2, {0x02, 0x41, 0x82, 0xC5, 0x0D}},
        {"N, 5", &bkr::QvSendNak, 5, {0x02, 0x4E, 0x85, 0xD5, 0x0D}},
        {"N, 0x40", &bkr::QvSendNak, 0x40, {0x02, 0x4E, 0xC0, 0x90, 0x0D}},
        // The plain sum would be 0x0D, a CR in the middle of the packet.
        {"N, 0x3D", &bkr::QvSendNak, 0x3D, {0x02, 0x4E, 0xBD, 0x8D, 0x0D}},
        {"T, 3", &bkr::QvSendEnd, 3, {0x02, 0x54, 0x83, 0x30, 0x89, 0x0D}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PacketLine line;
        c.send(bkr::ReceiverOf(line.im), c.value);
        EXPECT_EQ(g_sent, c.bytes);
    }
}

// Values up to 299 run through the seven-bit value byte more than twice and give P counts of none
// to three digits, so the check byte meets many different sums. A second CR would end the packet
// early for a host that reads up to the CR.
TEST(QuickVanPackets, OnlyTheLastByteOfAPacketIsACarriageReturn) {
    using Sender = void (*)(const bkr::Receiver&, uint16_t);
    for (Sender send : {&bkr::QvSendAck, &bkr::QvSendNak, &bkr::QvSendEnd, &bkr::QvSendPosition}) {
        for (uint16_t v = 0; v < 300; ++v) {
            PacketLine line;
            send(bkr::ReceiverOf(line.im), v);
            ASSERT_TRUE(QuickVanHost::PacketIsGood(g_sent)) << v;
            ASSERT_EQ(std::count(g_sent.begin(), g_sent.end(), 0x0D), 1) << v;
        }
    }
}

// The date is eight digits, year first, and the time six digits, so the defaults stand for
// 1993-05-12 13:45:00 in local time. An empty string gives a field of zero bytes instead.
QvHostFile File(const std::string& name, const std::string& data, const std::string& date = "19930512",
                const std::string& time = "134500") {
    QvHostFile f;
    f.name = name;
    f.data = Bytes(data);
    f.date = date;
    f.time = time;
    return f;
}

QvHostConfig Config(QvHostFile file) {
    QvHostConfig c;
    c.file = std::move(file);
    c.linger = 30 * kSecond;  // hears the receiver's last bytes too
    return c;
}

// The packets of one letter the receiver sent, in order.
std::vector<Packet> PacketsOf(const QuickVanHost& host, char letter) {
    // The letter is the second byte, behind 0x02. Callers take the first match with at(0), so a
    // packet that was not sent fails the test with an exception instead of reading past an empty
    // vector.
    std::vector<Packet> out;
    for (const Packet& p : host.result().packets)
        if (p[1] == letter) out.push_back(p);
    return out;
}

// Turns a local date and time, as the host sends them, into the UTC seconds that ModificationTime
// returns.
int64_t Utc(int year, unsigned month, unsigned day, int hour, int minute, int second) {
    return testing_support::LocalSeconds(year, month, day, hour, minute, second) - kNineHours;
}

TEST(QuickVan, NewFileArrivesWholeWithTheHostsDateAndTime) {
    DownloadSession s;
    const std::string data = Pattern(5000, 1);  // the last block is mostly fill
    QuickVanHost host(Config(File("NEW.DAT", data)));
    ASSERT_TRUE(s.Download(host, 'V'));
    EXPECT_TRUE(host.result().completed);
    // 5,000 bytes are 39 blocks of 128 and 8 bytes more, so 120 bytes of fill arrive in block 40.
    // The stored file must end at the announced size, without them.
    EXPECT_TRUE(SameBytes(s.Read("NEW.DAT"), data));
    EXPECT_EQ(ModificationTime(s.Path("NEW.DAT")), Utc(1993, 5, 12, 13, 45, 0));
    EXPECT_EQ(host.result().resume_blocks, 0);
    EXPECT_EQ(PacketsOf(host, 'P').at(0), (Packet{0x02, 0x50, 0x80, 0xD2, 0x0D}));
    EXPECT_EQ(PacketsOf(host, 'A').at(0), (Packet{0x02, 0x41, 0x80, 0xC3, 0x0D}));
    EXPECT_EQ(host.result().parameter, 18) << "30 proposed, the default limit";
    EXPECT_EQ(host.result().bad_packets, 0);
    EXPECT_EQ(s.ts().Outcome, bkr::DownloadOutcome::Completed);
    const auto log = s.LogLines();
    ASSERT_EQ(log.size(), 1u);
    // The log line starts with the name padded to 12 columns and the size right-aligned in the
    // next 8, so the first 20 characters hold both.
    EXPECT_EQ(log[0].substr(0, 20), "NEW.DAT         5000");
    EXPECT_NE(log[0].find("ER[--] [V]"), std::string::npos) << log[0];
}

TEST(QuickVan, PartialFileIsResumedFromItsWholeBlocks) {
    DownloadSession s;
    const std::string data = Pattern(5000, 2);
    // The 104 bytes past the seventh block are received again.
    s.Write("PART.DAT", data.substr(0, 1000));
    // 1,000 / 128 gives 7 whole blocks, or 896 bytes. The P packet carries this count, and the
    // host goes on from there.
    QuickVanHost host(Config(File("PART.DAT", data)));
    ASSERT_TRUE(s.Download(host, 'V'));
    EXPECT_TRUE(host.result().completed);
    EXPECT_EQ(host.result().resume_blocks, 7);
    EXPECT_EQ(PacketsOf(host, 'P').at(0), (Packet{0x02, 0x50, 0x80, 0x37, 0x89, 0x0D}));
    EXPECT_EQ(PacketsOf(host, 'A').at(0)[2], 0x80) << "counted from the resume point";
    EXPECT_TRUE(SameBytes(s.Read("PART.DAT"), data));
    EXPECT_EQ(s.ts().Outcome, bkr::DownloadOutcome::Completed);
}

TEST(QuickVan, ExistingFileOfTheAnnouncedSizeOrLargerIsRefused) {
    // The two sizes are the boundary, equal to the announced 5,000, and a file beyond it. One byte
    // less would make it a partial file to resume.
    for (std::size_t existing : {5000u, 7000u}) {
        SCOPED_TRACE(existing);
        DownloadSession s;
        const std::string old = Pattern(existing, 3);
        s.Write("HAVE.DAT", old);
        QuickVanHost host(Config(File("HAVE.DAT", Pattern(5000, 4))));
        // Download returns true although the file is refused, so its result tells that the session
        // came to its end, not that a file arrived. Success has to be read from the host's result
        // and from Outcome.
        ASSERT_TRUE(s.Download(host, 'V'));
        EXPECT_TRUE(host.result().refused);
        // Counting over the raw bytes works because 0x18 does not occur inside a packet: besides
        // 0x02 and the CR there are letters, digits and bytes with the high bit set.
        EXPECT_EQ(std::count(host.result().from_receiver.begin(), host.result().from_receiver.end(), CAN), 1);
        EXPECT_TRUE(PacketsOf(host, 'P').empty());
        EXPECT_TRUE(SameBytes(s.Read("HAVE.DAT"), old));
        EXPECT_TRUE(s.ts().Qv.QvRefused);
        EXPECT_EQ(s.ts().Outcome, bkr::DownloadOutcome::Failed) << "a refusal is no completed transfer";
    }
}

// Nothing checks a control packet, so the size of the file-information
// packet is trusted only inside the last block received: a damaged size
// never cuts the file short, and every byte received stays.
TEST(QuickVan, ASizeThatDisagreesWithTheDataIsNotTrusted) {
    // The announced size counts when it is above the end of the last block but one and not above
    // the end of the last. 70,001 bytes fill 547 blocks, or 70,016 bytes, and the last one starts
    // at 69,888. So 69,990 is obeyed, while 30,001 leaves the file at 70,016, fill included.
    struct Case {
        std::size_t sent;
        const char* announced;
        std::size_t stored;
    } cases[] = {
        {70001, "70001", 70001},
        {70001, "69990", 69990},  // inside the last block: the fill and more go
        {70001, "30001", 70016},  // '7' damaged to '3': all 547 blocks stay
        {30001, "70001", 30080},
        {70016, "70144", 70016},  // one block beyond the data
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.announced) + " announced");
        DownloadSession s;
        const std::string data = Pattern(c.sent, 12);
        QvHostConfig config = Config(File("SIZE.DAT", data));
        QvHostFile announced = config.file;
        std::vector<uint8_t> body = QuickVanHost::FileInfoBody(announced);
        const std::string real = std::to_string(c.sent);
        // Two bytes stand before the name, hence the offset 11. The digits are overwritten in
        // place, which keeps the rest of the body where it was. This needs an announced size with
        // as many digits as the real one; here both have five.
        std::copy(c.announced, c.announced + real.size(), body.begin() + 2 + 9);  // after "SIZE.DAT\0"
        config.info_body = body;
        QuickVanHost host(config);
        ASSERT_TRUE(s.Download(host, 'V'));
        EXPECT_TRUE(host.result().completed);
        const std::string got = s.Read("SIZE.DAT");
        EXPECT_EQ(got.size(), c.stored);
        // The stored file can be shorter than the data, when cut to a smaller size, or longer by
        // the fill. The comparison therefore covers the length the two have in common.
        EXPECT_TRUE(SameBytes(got.substr(0, std::min(got.size(), data.size())), data.substr(0, std::min(got.size(), data.size()))));
        EXPECT_EQ(s.ts().Outcome, bkr::DownloadOutcome::Completed);
        const auto log = s.LogLines();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(std::stoul(log[0].substr(12, 8)), c.stored) << log[0];
    }
}

// A host that starts over with another file: the second file-information
// packet is read before the first file's held blocks are written out
// through the same buffer.
TEST(QuickVan, ASecondFileInformationPacketIsReadBeforeTheFirstFileIsWritten) {
    DownloadSession s;
    // The first file's data is shaped like a file-information body: two zero bytes, a name, a NUL
    // and a size. If the held blocks reached the shared buffer before the second packet was read,
    // the receiver would take FROMDATA.TXT for the name. The explicit length 18 keeps the embedded
    // NULs.
    std::string first = std::string("\0\0FROMDATA.TXT\0" "99\0", 18);
    first += Pattern(300 - first.size(), 13);
    const std::string second = Pattern(200, 14);
    QvHostConfig config = Config(File("SECOND.DAT", second));
    config.abandoned = File("FIRST.DAT", first);
    QuickVanHost host(config);
    ASSERT_TRUE(s.Download(host, 'V'));
    EXPECT_TRUE(host.result().completed);
    // The first file was given up after two blocks, and these 256 bytes stay on disk. The second
    // file ends at 200 bytes, so the 56 bytes of fill in its second block are cut.
    EXPECT_TRUE(SameBytes(s.Read("FIRST.DAT"), first.substr(0, 256))) << "its two blocks";
    EXPECT_TRUE(SameBytes(s.Read("SECOND.DAT"), second)) << "cut to its own size";
    EXPECT_FALSE(s.Exists("FROMDATA.TXT"));
    EXPECT_EQ(s.ts().Outcome, bkr::DownloadOutcome::Completed);
}

// The answer is the smaller of proposal and limit, after the limit itself has been checked. Limits
// of 8 and 30 are kept, while 7 and 40 are replaced by 18, so a proposal of 25 under a limit of 40
// is answered with 18. A proposal of 0 is answered with 0, and the file still arrives.
TEST(QuickVan, ParameterIsTheProposalWithinTheLimit) {
    struct Case {
        int proposal;
        uint8_t limit;
        int answer;
        uint8_t limit_after;
    } cases[] = {
        {25, 18, 18, 18}, {9, 18, 9, 18}, {25, 40, 18, 18}, {30, 30, 30, 30},
        {12, 8, 8, 8},    {20, 7, 18, 18}, {0, 18, 0, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proposal);
        SCOPED_TRACE(c.limit);
        DownloadSession s;
        // The limit has to be requested before the download starts, since the receiver answers the
        // proposal during its opening exchange.
        s.m().Request('W', "", c.limit);
        QvHostConfig config = Config(File("P.DAT", Pattern(600, 5)));
        config.proposal = c.proposal;
        config.window = 4;
        QuickVanHost host(config);
        ASSERT_TRUE(s.Download(host, 'V'));
        EXPECT_EQ(host.result().parameter, c.answer);
        const Packet r = PacketsOf(host, 'R').at(0);
        // The parameter stands in the packet as two decimal digits behind a fixed "10", with a
        // leading zero below ten: 9 is sent as '0', '9'.
        EXPECT_EQ(r[5], '0' + c.answer / 10);
        EXPECT_EQ(r[6], '0' + c.answer % 10);
        EXPECT_EQ(s.ts().Request.Van.VanLimit, c.limit_after);
        EXPECT_TRUE(host.result().completed);
    }
}

TEST(QuickVan, HostVariationsAllDeliverTheFile) {
    // Block numbers count from 1, so 0 in repeat_block or bad_check_block means that the host does
    // not do this. `naks` is the number of rejections expected, and the receiver's ErrorCount must
    // agree with it.
    struct Case {
        const char* what;
        int window;
        bool end_right_behind;
        bool eot_before_end;
        int repeat_block;
        int bad_check_block;
        int naks;
    } cases[] = {
        {"one block at a time", 1, false, false, 0, 0, 0},
        {"a window, end right behind", 8, true, false, 0, 0, 0},
        // EOT is answered and the transfer goes on to the end packet.
        {"EOT before the end packet", 4, false, true, 0, 0, 0},
        {"bad checksum in a window", 8, true, false, 0, 12, 1},
        // N for block 61 (0x3D): its check byte must not read as CR.
        {"bad checksum, N for block 61", 8, true, false, 0, 61, 1},
        // The repeat is answered for itself; a later rejection then names
        // the right block.
        {"repeated block, then a rejection", 4, false, false, 3, 6, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DownloadSession s;
        // 100 whole blocks and 77 bytes make 101 blocks, enough for block 61 to lie well inside a
        // window of 8 and for the last block to carry fill.
        const std::string data = Pattern(100 * 128 + 77, 6);
        QvHostConfig config = Config(File("VAR.DAT", data));
        config.window = c.window;
        config.end_right_behind = c.end_right_behind;
        config.eot_before_end = c.eot_before_end;
        config.repeat_block = c.repeat_block;
        config.bad_check_block = c.bad_check_block;
        config.timeout = 60 * kSecond;
        QuickVanHost host(config);
        ASSERT_TRUE(s.Download(host, 'V'));
        EXPECT_TRUE(host.result().completed);
        EXPECT_TRUE(SameBytes(s.Read("VAR.DAT"), data));
        EXPECT_EQ(host.result().naks, c.naks);
        EXPECT_EQ(host.result().bad_packets, 0);
        EXPECT_EQ(s.ts().Outcome, bkr::DownloadOutcome::Completed);
        // A repeated block is no error: the case that repeats block 3 and damages block 6 counts
        // one error, not two.
        EXPECT_EQ(s.ts().File.ErrorCount, c.naks);
    }
}

TEST(QuickVan, RepeatedBlockIsAnsweredWithItsOwnCount) {
    DownloadSession s;
    QvHostConfig config = Config(File("REP.DAT", Pattern(10 * 128, 7)));
    config.window = 1;
    config.end_right_behind = false;
    config.repeat_block = 3;
    QuickVanHost host(config);
    ASSERT_TRUE(s.Download(host, 'V'));
    std::vector<int> values;
    for (const Packet& a : PacketsOf(host, 'A')) values.push_back(a[2] & 0x7F);
    // Ten blocks and one repeat give eleven answers. Block n is answered with n - 1, so block 3
    // and its repeat both give 2 and block 10 gives 9. The T packet then carries the full count of
    // 10. The mask takes off the high bit that the value byte is sent with.
    EXPECT_EQ(values, (std::vector<int>{0, 1, 2, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(PacketsOf(host, 'T').at(0)[2] & 0x7F, 10);
}

TEST(QuickVan, EveryTransferCountsFromZero) {
    // A rejection before the file information names block 1, also in a
    // transfer that follows one which counted many blocks.
    DownloadSession s;
    // Both rounds run in one session, so the second starts on the state the first left behind.
    // With the count still at 40, its first N would name block 41 and carry 0xA9 instead of 0x81.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QvHostConfig config = Config(File("R" + std::to_string(round) + ".DAT", Pattern(40 * 128, 12)));
        config.stray_byte_first = true;
        QuickVanHost host(config);
        ASSERT_TRUE(s.Download(host, 'V'));
        EXPECT_TRUE(host.result().completed);
        const std::vector<Packet> naks = PacketsOf(host, 'N');
        ASSERT_FALSE(naks.empty());
        EXPECT_EQ(naks[0][2], 0x81);
    }
}

TEST(QuickVan, AbortEndsWithOneCanAndIsLogged) {
    DownloadSession s;
    QvHostConfig config = Config(File("BIG.DAT", Pattern(60000, 8)));
    QuickVanHost host(config);
    bool asked = false;
    // The callback runs repeatedly while the transfer goes on. It waits until 8,192 of the 60,000
    // bytes are in, so the abort falls in the middle of the data, and `asked` keeps it to a single
    // request.
    ASSERT_TRUE(s.Download(host, 'V', "", [&] {
        if (!asked && s.ts().File.ReceivedPos >= 8192) {
            asked = true;
            s.m().Request('R');
        }
    }));
    ASSERT_TRUE(asked);
    EXPECT_FALSE(host.result().completed);
    const std::string& heard = host.result().from_receiver;
    EXPECT_EQ(std::count(heard.begin(), heard.end(), CAN), 1);
    EXPECT_EQ(s.ts().Outcome, bkr::DownloadOutcome::Failed);
    const auto log = s.LogLines();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("ER[--] [V]"), std::string::npos) << log[0];
}

TEST(QuickVan, NoisyLineDeliversTheFileWhole) {
    DownloadSession s;
    // One bit error in 100,000 over about 1.6 million data bits makes some 16 errors to be
    // expected towards the receiver. The fixed seed keeps the run repeatable.
    s.set_faults("ber=1e-5,dir=both,seed=3");
    const std::string data = Pattern(200 * 1024 + 33, 13);
    QvHostConfig config = Config(File("NOISY.DAT", data));
    config.timeout = 20 * kSecond;
    config.retries = 30;
    QuickVanHost host(config);
    ASSERT_TRUE(s.Download(host, 'V'));
    EXPECT_TRUE(SameBytes(s.Read("NOISY.DAT"), data));
    EXPECT_GT(s.ts().File.ErrorCount, 0) << "the noise did reach the blocks";
    EXPECT_EQ(s.ts().Outcome, bkr::DownloadOutcome::Completed);
}

TEST(QuickVan, NamesStayInTheDownloadFolder) {
    // Directories and drive are dropped, letters go to upper case, and a "+" or a dot before the
    // last one becomes "_". A device name such as CON gets a "_" in front. What is left empty, as
    // "..", or as the name of the log is refused.
    struct Case {
        const char* sent;
        const char* stored;  // null: refused
    } cases[] = {
        {"..\\..\\EVIL.TXT", "EVIL.TXT"},
        {"A:EVIL.TXT", "EVIL.TXT"},
        {"a+b.tar.gz", "A_B_TAR.GZ"},
        {"con.txt", "_CON.TXT"},
        {"C:\\DL\\DWLOG.BKR", nullptr},
        {"..", nullptr},
        {"SUB\\", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        DownloadSession s;
        const std::string data = Pattern(700, 9);
        QuickVanHost host(Config(File(c.sent, data)));
        ASSERT_TRUE(s.Download(host, 'V'));
        if (c.stored) {
            EXPECT_TRUE(SameBytes(s.Read(c.stored), data));
        } else {
            EXPECT_TRUE(host.result().refused);
            EXPECT_TRUE(s.ts().Qv.QvRefused);
        }
        // The file was found in the download folder above. The root of C: is where the name with
        // "..\..\" could have led if its directories had been kept.
        EXPECT_FALSE(testing_support::FileExists(s.m().drive_c() + "/EVIL.TXT"));
        EXPECT_EQ(s.LogLines().size(), 1u) << "the log is the log, not a received file";
    }
}

TEST(QuickVan, DateAndTimeFields) {
    // Zero can serve as the marker because no case expects a real stamp of 1970.
    const int64_t now = 0;  // marks the time of reception
    // A field of zero bytes is a missing one and has its own default: midnight for the time, today
    // for the date. A field that is present but wrong makes the receiver drop both, so a good date
    // with a bad time still ends in the time of reception.
    struct Case {
        const char* what;
        std::string date;  // empty: eight zero bytes
        std::string time;  // empty: six zero bytes
        char after_time;   // the byte that must be zero
        int64_t stamp;
    } cases[] = {
        {"date and time", "19930512", "134500", 0, Utc(1993, 5, 12, 13, 45, 0)},
        {"a date without a time is midnight", "19930512", "", 0, Utc(1993, 5, 12, 0, 0, 0)},
        {"a time without a date is today", "", "134500", 0, Utc(1993, 6, 14, 13, 45, 0)},
        {"neither is midnight today", "", "", 0, Utc(1993, 6, 14, 0, 0, 0)},
        {"a letter in the date", "1993O512", "134500", 0, now},
        {"a letter in the time", "19930512", "13450x", 0, now},
        {"no zero after the time", "19930512", "134500", '1', now},
        {"month 13", "19931312", "134500", 0, now},
        {"before 1980", "19700101", "000000", 0, now},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DownloadSession s;
        QvHostFile file = File("STAMP.DAT", Pattern(300, 10), c.date, c.time);
        std::vector<uint8_t> body = QuickVanHost::FileInfoBody(file);
        // The body ends with the byte behind the time, so this is the one that must be zero.
        body.back() = static_cast<uint8_t>(c.after_time);
        QvHostConfig config = Config(file);
        config.info_body = body;
        QuickVanHost host(config);
        ASSERT_TRUE(s.Download(host, 'V'));
        ASSERT_TRUE(host.result().completed);
        const int64_t stamp = ModificationTime(s.Path("STAMP.DAT"));
        if (c.stamp == now) {
            // The time of reception is known only as a range, from the start of the session to its
            // end. DOS keeps file times in steps of two seconds, hence the slack of 2 on both
            // sides.
            EXPECT_GE(stamp, kClockStartUtc - 2);
            EXPECT_LE(stamp, kClockStartUtc + s.elapsed() / kSecond + 2);
        } else {
            EXPECT_EQ(stamp, c.stamp);
        }
    }
}

TEST(QuickVan, NameOfEighteenBytesIsFollowedByItsSeparator) {
    DownloadSession s;
    // 18 name bytes, then one byte skipped at body position 20 (not a zero
    // here), then the size.
    std::vector<uint8_t> body(2, 0);
    // Twelve characters and six blanks fill the 18 bytes, so no NUL ends the name. The blanks must
    // not become part of the stored name.
    const std::string name = "LONGNAME.TXT      ";
    body.insert(body.end(), name.begin(), name.end());
    // The "X" takes the separator's place. A parser that did not skip it would meet a letter where
    // the size should begin.
    for (char c : std::string("X300")) body.push_back(static_cast<uint8_t>(c));
    body.push_back(0);
    // Eight bytes of date, six of time and the zero behind them, all left empty.
    body.insert(body.end(), 15, 0);
    QvHostConfig config = Config(File("LONGNAME.TXT", Pattern(300, 11)));
    config.info_body = body;
    QuickVanHost host(config);
    ASSERT_TRUE(s.Download(host, 'V'));
    EXPECT_TRUE(host.result().completed);
    EXPECT_EQ(s.ts().File.FileSize, 300);
    EXPECT_TRUE(SameBytes(s.Read("LONGNAME.TXT"), Pattern(300, 11)));
}

}  // namespace
