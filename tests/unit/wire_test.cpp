// The far ends' wire library, against the published check value, the
// protocol's own examples and what lrzsz's sz puts on the line, so that a
// fault shared by the test senders and the receiver cannot hide.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "peers/wire/crc16.h"
#include "peers/wire/file_info.h"
#include "peers/wire/xmodem_blocks.h"
#include "peers/wire/zmodem_frames.h"
#include "peers/zmodem_sender.h"
#include "resident/1_image/line_codes.h"
#include "tests/support/bkr98_run.h"
#include "tests/support/sz_capture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace peers::wire;

std::string Str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(WireCrc16, IsCrc16Xmodem) {
    EXPECT_EQ(Crc16("123456789"), 0x31C3) << "the published check value";
    EXPECT_EQ(Crc16(""), 0);
    EXPECT_EQ(Crc16("6789", Crc16("12345")), 0x31C3) << "a CRC goes on from where it stood";
    // What a receiver checks: the CRC over the data and the CRC sent high
    // byte first is 0.
    const std::string data = "any bytes\x18\xff";
    const uint16_t crc = Crc16(data);
    EXPECT_EQ(Crc16(data + static_cast<char>(crc >> 8) + static_cast<char>(crc)), 0);
}

TEST(WireZmodem, HeadersAreAsSzWritesThem) {
    // ZFIN with four zero bytes, no XON; ZRINIT 00 00 00 07 with XON; the
    // ZRQINIT that sz opens with. sz ends the line with CR and 8Ah.
    EXPECT_EQ(HexHeader(bkr::ZFIN, 0), std::string("**\x18" "B0800000000022d\r\x8a"));
    EXPECT_EQ(HexHeader(bkr::ZRINIT, 0x07000000), std::string("**\x18" "B0100000007dab6\r\x8a\x11"));
    EXPECT_EQ(HexHeader(bkr::ZRQINIT, 0), std::string("**\x18" "B00000000000000\r\x8a\x11"));
    // ZDLE, DLE and XON with bit 7 are escaped, and so is the CRC's low
    // byte, an XON; the CRC covers the raw bytes.
    EXPECT_EQ(BinaryHeader(bkr::ZDATA, 0x00911810),
              std::string("*\x18" "A\x0a\x18\x50\x18\x58\x18\xd1\x00\x9c\x18\x51", 14));
    // Data, ZDLE ZCRCW, the CRC over both, and the XON that asks for the answer.
    EXPECT_EQ(Subpacket("hi\x18", 'k'), std::string("hi\x18" "X\x18" "k\x8e\xfc\x11"));
    EXPECT_EQ(Subpacket("", 'h'), std::string("\x18" "h\xed\xae")) << "nothing but the frame end and CRC";
    EXPECT_EQ(CancelSequence(), std::string(8, '\x18') + std::string(10, '\x08'));
}

TEST(WireZmodem, EscapingOfControlsIsSzMinusE) {
    struct Case {
        uint8_t byte;
        bool plain;     // escaped always
        bool controls;  // escaped with every control character
    } cases[] = {
        {0x18, true, true},  {0x10, true, true},  {0x90, true, true},  {0x11, true, true},
        {0x91, true, true},  {0x13, true, true},  {0x93, true, true},  {0x01, false, true},
        {0x0D, false, true}, {0x81, false, true}, {0x20, false, false}, {0x41, false, false},
        {0x7F, false, false}, {0xFF, false, false}, {0x00, false, true},
    };
    for (const Case& c : cases) {
        for (bool controls : {false, true}) {
            std::string out;
            ZdleEscaping(controls).Append(out, c.byte);
            const bool escaped = controls ? c.controls : c.plain;
            const std::string want = escaped ? std::string{'\x18', static_cast<char>(c.byte ^ 0x40)}
                                             : std::string(1, static_cast<char>(c.byte));
            EXPECT_EQ(out, want) << std::hex << int{c.byte} << (controls ? " with controls" : "");
        }
    }
}

TEST(WireZmodem, TheReaderTakesGoodHeadersAmongNoiseOnly) {
    ZHeaderReader reader;
    auto read = [&](const std::string& bytes) {
        std::vector<ZHeader> got;
        ZHeader h;
        for (char c : bytes)
            if (reader.Feed(static_cast<uint8_t>(c), h)) got.push_back(h);
        return got;
    };
    // What BKR sends: ZRINIT as a hex header, with its flags in ZF0.
    auto got = read("noise\r\n**\x18" "B0100000007dab6\r\n\x11");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, bkr::ZRINIT);
    EXPECT_EQ(got[0].bytes[3], 7);
    // A position in either form, its bytes escaped in the binary one.
    got = read(HexHeader(bkr::ZRPOS, 0x12345678) + "xx" + BinaryHeader(bkr::ZRPOS, 0x00911810));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].pos, 0x12345678);
    EXPECT_EQ(got[1].pos, 0x00911810);
    // ZRUB0 and ZRUB1 stand for 7Fh and FFh; the CRC is checked on them.
    got = read(std::string("*\x18" "A\x09\x18l\x18m\x00\x00\xf1\x84", 12));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].pos, 0xFF7F);
    // A wrong CRC, an upper-case hex digit: no header.
    std::string bad;
    AppendHexHeader(bad, bkr::ZACK, PositionBytes(5), true);
    EXPECT_TRUE(read(bad).empty());
    EXPECT_TRUE(read("**\x18" "B0A00000000A12B\r\n").empty());
    EXPECT_EQ(read(HexHeader(bkr::ZACK, 5)).size(), 1u) << "the reader was not left astray";
}

TEST(WireFileInfo, IsNameSizeOctalTimeAndMode) {
    EXPECT_EQ(FileInfo("A.TXT", 5, 740000000), std::string("A.TXT\0" "5 5406700400 100644\0", 26));
    EXPECT_EQ(FileInfo("B", 0, 0), std::string("B\0" "0 0 100644\0", 13));
    EXPECT_EQ(FileInfo("Y.BIN", 1234, std::nullopt), std::string("Y.BIN\0" "1234\0", 11));
    // The ZModem sender's own text in place of the fields.
    peers::ZFile explicit_fields("B", "", 0);
    explicit_fields.fields = "77";
    EXPECT_EQ(peers::ZmodemSender::FileInfo(explicit_fields), std::string("B\0" "77\0", 5));
}

TEST(WireXmodem, BlocksAreNumberComplementBodyAndCheck) {
    std::vector<uint8_t> body(128);
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(xmodem::Checksum(body.data(), body.size()), 0xC0);
    std::string want = std::string("\x01\x01\xfe") + Str(body) + "\xc0";
    EXPECT_EQ(Str(xmodem::Block(1, body, xmodem::Check::Sum)), want);

    const std::vector<uint8_t> long_body(1024, 0x55);
    want = std::string("\x02\xff\x00", 3) + Str(long_body) + "\x40\x7c";
    EXPECT_EQ(Str(xmodem::Block(255, long_body, xmodem::Check::Crc16)), want);
}

TEST(WireZmodem, SzPutsTheSameHeadersOnTheLine) {
    testing_support::TempDir dir;
    const std::string data(3000, 'z');
    const std::string path = dir.File("same.bin");
    testing_support::WriteFile(path, data);
    const std::string capture = testing_support::CaptureSzBinary(path);
    if (capture.empty()) GTEST_SKIP() << "lrzsz sz is not installed";
    for (const std::string& frame :
         {HexHeader(bkr::ZRQINIT, 0), BinaryHeader(bkr::ZDATA, 0), BinaryHeader(bkr::ZEOF, 3000),
          HexHeader(bkr::ZFIN, 0)}) {
        EXPECT_NE(capture.find(frame), std::string::npos) << frame.substr(3);
    }
    // sz says more after the mode; what it says up to there is ours.
    std::string info = FileInfo("same.bin", data.size(), testing_support::Mtime(path));
    info.pop_back();
    EXPECT_NE(capture.find(info), std::string::npos);
}

}  // namespace
