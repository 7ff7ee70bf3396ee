// The test sender's own frames, against the protocol's published examples
// and what lrzsz's sz puts on the line, so that a fault shared by sender and
// receiver cannot hide.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "line/line_codes.h"
#include "peers/zmodem_sender.h"

namespace {

using peers::ZmodemSender;

// CRC-16/XMODEM bit by bit.
uint16_t Crc(const std::string& bytes) {
    uint16_t crc = 0;
    for (char ch : bytes) {
        crc ^= static_cast<uint16_t>(static_cast<uint8_t>(ch) << 8);
        for (int i = 0; i < 8; ++i) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

TEST(ZmodemSenderFrames, AreTheProtocolsOwn) {
    // ZFIN with four zero bytes, no XON; ZRINIT 00 00 00 07 with XON; the
    // ZRQINIT that sz opens with. sz ends the line with CR and 8Ah.
    EXPECT_EQ(ZmodemSender::HexHeader(bkr::ZFIN, 0), std::string("**\x18" "B0800000000022d\r\x8a"));
    EXPECT_EQ(ZmodemSender::HexHeader(bkr::ZRINIT, 0x07000000), std::string("**\x18" "B0100000007dab6\r\x8a\x11"));
    EXPECT_EQ(ZmodemSender::HexHeader(bkr::ZRQINIT, 0), std::string("**\x18" "B00000000000000\r\x8a\x11"));

    // ZDLE, DLE and XON with bit 7 are escaped; the CRC covers the raw bytes.
    const std::string raw("\x0a\x10\x18\x91\x00", 5);
    const uint16_t crc = Crc(raw);
    std::string expected("*\x18" "A\x0a\x18\x50\x18\x58\x18\xd1\x00", 11);
    for (uint8_t b : {static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)}) {
        if (b == 0x18 || b == 0x10 || b == 0x90 || (b & 0x7F) == 0x11 || (b & 0x7F) == 0x13) {
            expected += '\x18';
            expected += static_cast<char>(b ^ 0x40);
        } else {
            expected += static_cast<char>(b);
        }
    }
    EXPECT_EQ(ZmodemSender::BinaryHeader(bkr::ZDATA, 0x00911810), expected);

    EXPECT_EQ(ZmodemSender::CancelSequence(), std::string(8, '\x18') + std::string(10, '\x08'));
    EXPECT_EQ(ZmodemSender::FileInfo(peers::ZFile("A.TXT", "hello", 740000000)),
              std::string("A.TXT\0" "5 5406700400 100644\0", 26));
    peers::ZFile explicit_fields("B", "", 0);
    explicit_fields.fields = "77";
    EXPECT_EQ(ZmodemSender::FileInfo(explicit_fields), std::string("B\0" "77\0", 5));
}

}  // namespace
