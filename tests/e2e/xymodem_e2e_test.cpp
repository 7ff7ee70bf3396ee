// End to end: `bkr98 receive` for XMODEM, XMODEM-1K, YMODEM and YMODEM batch
// with the installed lrzsz `sx` and `sb` as senders over an exec: cable,
// and Quick Van with `bkr98 qvsend` as the host, in paced time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <string>
#include <vector>

#include "tests/support/bkr98_run.h"

namespace {

using namespace testing_support;

// The one byte DataThenFill accepts after the data: Ctrl-Z, the usual filler of a last XMODEM
// block.
constexpr char kFill = 0x1A;
// An even number of seconds, so it survives a clock that counts in twos. Adding 1 makes a time
// that has to be rounded, adding multiples of 2 does not.
const long kBase = 981173106;  // 2001-02-03 04:05:06 UTC

bool HaveLrzsz() { return Installed({"/usr/bin/sx", "/usr/bin/sb"}); }

// Sets access and modification time alike; the second is what the tests later compare on the
// received copy.
void Stamp(const std::string& path, long t) {
    utimbuf u{t, t};
    utime(path.c_str(), &u);
}

ProgramResult Receive(const TempDir& src, const TempDir& dst, const std::string& protocol,
                      const std::string& sender, const std::vector<std::string>& extra = {}) {
    return Bkr98Receive(protocol, src, dst, sender, extra);
}

// XMODEM keeps the sender's fill: the data, then only fill, less than a
// block of it.
::testing::AssertionResult DataThenFill(const std::string& got, const std::string& data,
                                        std::size_t block) {
    // The length test comes first so that the subtraction below cannot wrap around.
    if (got.size() < data.size() || got.compare(0, data.size(), data) != 0)
        return ::testing::AssertionFailure() << "the data differ (" << got.size() << " bytes)";
    // Whole 128-byte units are asked for even when block is 1024, so a tail sent in short blocks
    // passes too. With 5000 bytes and block 128, 5120 bytes arrive and 120 are fill; a further
    // block of fill would make 248 and fail.
    if (got.size() % 128 != 0 || got.size() - data.size() >= block)
        return ::testing::AssertionFailure() << got.size() << " bytes for " << data.size();
    for (std::size_t i = data.size(); i < got.size(); ++i)
        if (got[i] != kFill) return ::testing::AssertionFailure() << "byte " << i << " is no fill";
    return ::testing::AssertionSuccess();
}

TEST(XYModemEndToEnd, XmodemWithChecksumsFromSx) {
    if (!HaveLrzsz()) GTEST_SKIP() << "lrzsz is not installed";
    TempDir src, dst;
    const std::string data = RandomBytes(5000, 1);
    WriteFile(src.File("x.bin"), data);
    // XMODEM carries no file name, so the receiver has to be given one.
    const ProgramResult r = Receive(src, dst, "x", "sx -q x.bin", {"--name", "GOT.BIN"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_TRUE(DataThenFill(ReadFile(dst.File("GOT.BIN")), data, 128));
    EXPECT_NE(r.out.find("[X]"), std::string::npos) << r.out;
}

TEST(XYModemEndToEnd, Xmodem1KFromSx) {
    if (!HaveLrzsz()) GTEST_SKIP() << "lrzsz is not installed";
    TempDir src, dst;
    const std::string data = RandomBytes(30000, 2);
    WriteFile(src.File("k.bin"), data);
    const ProgramResult r = Receive(src, dst, "k", "sx -q -k k.bin", {"--name", "GOT.BIN"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_TRUE(DataThenFill(ReadFile(dst.File("GOT.BIN")), data, 1024));
    EXPECT_NE(r.out.find("[K]"), std::string::npos) << r.out;
}

TEST(XYModemEndToEnd, YmodemFileFromSbIsByteIdenticalWithItsTime) {
    if (!HaveLrzsz()) GTEST_SKIP() << "lrzsz is not installed";
    TempDir src, dst;
    const std::string data = RandomBytes(10000, 3);
    WriteFile(src.File("y.bin"), data);
    // An odd second, to show the rounding: 981173107 has to come back as 981173106.
    Stamp(src.File("y.bin"), kBase + 1);
    const ProgramResult r = Receive(src, dst, "y", "sb -q y.bin");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    // Equality leaves no room for fill, unlike the XMODEM tests: the copy must end at the sender's
    // length.
    EXPECT_EQ(ReadFile(dst.File("Y.BIN")), data);
    EXPECT_EQ(Mtime(dst.File("Y.BIN")), kBase + 1 - (kBase + 1) % 2) << "two-second units";
    EXPECT_FALSE(FileExists(dst.File("YMODEM.BKR")));
    // The spacing is part of the check: name and padding take 15 characters, then comes the size.
    EXPECT_NE(r.out.find("Y.BIN          10000"), std::string::npos) << r.out;
}

TEST(XYModemEndToEnd, YmodemBatchFromSbOfEdgeSizes) {
    if (!HaveLrzsz()) GTEST_SKIP() << "lrzsz is not installed";
    TempDir src, dst;
    // An empty file, sizes just beside 128, 1024 and 6144 (six times 1024), and a longer one.
    // Apart from 0, none is a multiple of 128, so each last block is partly filled.
    const std::vector<std::size_t> sizes = {0, 1, 127, 129, 1000, 1025, 6143, 6145, 40000 + 77};
    std::string args = "sb -q";
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::string name = "f" + std::to_string(sizes[i]) + ".bin";
        // A seed for each file, so that contents swapped between files would show.
        WriteFile(src.File(name), RandomBytes(sizes[i], static_cast<uint32_t>(i + 10)));
        // Steps of two seconds give each file its own time and need no rounding.
        Stamp(src.File(name), kBase + static_cast<long>(i) * 2);
        args += " " + name;
    }
    const ProgramResult r = Receive(src, dst, "t", args);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    // The empty file gets its log line too.
    EXPECT_EQ(CountLines(r.out), static_cast<int>(sizes.size())) << r.out;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::string name = "F" + std::to_string(sizes[i]) + ".BIN";
        ASSERT_TRUE(FileExists(dst.File(name))) << name;
        EXPECT_EQ(ReadFile(dst.File(name)), ReadFile(src.File("f" + std::to_string(sizes[i]) + ".bin")))
            << name;
        // A file that received data carries the sender's time.
        if (sizes[i] > 0) {
            EXPECT_EQ(Mtime(dst.File(name)), kBase + static_cast<long>(i) * 2) << name;
        }
    }
    EXPECT_FALSE(FileExists(dst.File("YMODEM.BKR")));
}

TEST(QuickVanEndToEnd, QvsendDeliversAFileAndResumesAPartialOne) {
    TempDir src, dst;
    const std::string data = RandomBytes(20000 + 55, 4);
    WriteFile(src.File("qv.bin"), data);
    Stamp(src.File("qv.bin"), kBase);
    // The name sent differs from the source's, so COPY.BIN shows that the receiver took it from
    // the host.
    const std::string host = std::string(Bkr98Binary()) + " qvsend -q --name COPY.BIN qv.bin";
    ProgramResult r = Receive(src, dst, "quickvan", host);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(ReadFile(dst.File("COPY.BIN")), data);
    EXPECT_EQ(Mtime(dst.File("COPY.BIN")), kBase);
    EXPECT_NE(r.out.find("COPY.BIN       20055"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ER[--] [V]"), std::string::npos) << r.out;

    // Cuts the copy to its first 7777 bytes, 60 blocks of 128 and 97 bytes more, so the second run
    // starts from a file that ends inside a block. The same host command then has to complete it.
    WriteFile(dst.File("COPY.BIN"), data.substr(0, 7777));
    r = Receive(src, dst, "quickvan", host);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(ReadFile(dst.File("COPY.BIN")), data);
}

}  // namespace
