// The status line: its fields, its frame names, and its cells in text VRAM.
#include <gtest/gtest.h>

#include <string>

#include "pc98/machine.h"
#include "resident/1_image/resident_image.h"
#include "resident/3_line/status_line.h"
#include "resident/8_program/wiring.h"
#include "tests/support/bkr_fixture.h"

namespace {

using pc98::Memory;
using testing_support::BkrMachine;

class StatusLine : public ::testing::Test {
protected:
    StatusLine() {
        m.Run("BKR C:\\");
        im = m.Resident();
        bkr::ResetStatusLine(im->Line);
    }
    std::string Template() { return std::string(reinterpret_cast<char*>(im->Line.StatusLine), 32); }
    uint16_t Code(int column) { return m.machine().memory().Word(Memory::Linear(0xA000, static_cast<uint16_t>(column * 2))); }
    uint16_t Attr(int column) { return m.machine().memory().Word(Memory::Linear(0xA200, static_cast<uint16_t>(column * 2))); }
    bkr::PString Name(const std::string& s) {
        bkr::PString p;
        p.Assign(s);
        return p;
    }
    BkrMachine m;
    bkr::ResidentImage* im = nullptr;
};

TEST_F(StatusLine, FrameNamesByCode) {
    struct Case {
        uint16_t code;
        const char* name;
    } cases[] = {{0xFFFE, "ZTOut"}, {0xFFFF, "Z_Err"}, {0xFFFD, "NoCar"}, {0, "ZRQIn"},
                 {19, "ZSTDE"},     {20, "Z_OK "},     {0x016B, "Z_OK "}, {0x0110, "Z_Can"},
                 {21, "Z_OK "},     {9, "ZRPos"}};
    for (const Case& c : cases) {
        bkr::ShowFrameName(bkr::LineEngineOf(*im), c.code);
        EXPECT_EQ(Template().substr(27, 5), c.name) << std::hex << c.code;
    }
}

TEST_F(StatusLine, SizesInUnitsOf128Bytes) {
    struct Case {
        int32_t bytes;
        const char* cells;
    } cases[] = {{0, "     0"},       {1, "     1"},       {128, "     1"},
                 {129, "     2"},     {136, "     2"},     {8388480, " 65535"},
                 {8388481, "     0"}, {-1, "     0"}};
    for (const Case& c : cases) {
        bkr::ShowReceivedSize(bkr::LineEngineOf(*im), c.bytes);
        EXPECT_EQ(Template().substr(13, 6), c.cells) << c.bytes;
        bkr::ShowFileSize(bkr::LineEngineOf(*im), c.bytes);
        EXPECT_EQ(Template().substr(20, 6), c.cells) << c.bytes;
    }
    EXPECT_EQ(Template()[19], '/');
}

TEST_F(StatusLine, NameFieldIsTwelveBytes) {
    bkr::ShowFileName(bkr::LineEngineOf(*im), Name("ABC         "));
    EXPECT_EQ(Template().substr(0, 13), "ABC          ");
    bkr::ShowFileName(bkr::LineEngineOf(*im), Name("AB"));
    EXPECT_EQ(Template().substr(0, 12), "AB          ");
    bkr::ShowFileName(bkr::LineEngineOf(*im), Name("VERYLONGNAME.TXT"));
    EXPECT_EQ(Template().substr(0, 13), "VERYLONGNAME ");
}

TEST_F(StatusLine, DrawsJisCellsYellowAndOnlyInTheCorner) {
    Memory& mem = m.machine().memory();
    for (int c = 0; c < 80; ++c) {
        mem.SetWord(Memory::Linear(0xA000, static_cast<uint16_t>(c * 2)), 0x1234);
        mem.SetWord(Memory::Linear(0xA200, static_cast<uint16_t>(c * 2)), 0x00E1);
    }
    // 漢 is 8A BF (JIS 34 41), ン is 83 93 (JIS 25 73), ｱ is the one-byte A1.
    bkr::ShowFileName(bkr::LineEngineOf(*im), Name("\x8A\xBF\x83\x93\xB1" "A"));
    EXPECT_EQ(Code(0), 0x4114);
    EXPECT_EQ(Code(1), 0xC114);
    EXPECT_EQ(Code(2), 0x7305);
    EXPECT_EQ(Code(3), 0xF305);
    EXPECT_EQ(Code(4), 0x00B1) << "half-width katakana takes one cell";
    EXPECT_EQ(Code(5), 'A');
    for (int c = 0; c < 32; ++c) EXPECT_EQ(Attr(c), bkr::kStatusAttribute) << c;
    for (int c = 32; c < 80; ++c) {
        EXPECT_EQ(Code(c), 0x1234) << c;
        EXPECT_EQ(Attr(c), 0x00E1) << c;
    }
    // A double-byte character cut at cell 11 takes the blank of cell 12.
    bkr::ShowFileName(bkr::LineEngineOf(*im), Name("ABCDEFGHIJK\x8A\xBF"));
    EXPECT_EQ(Template()[11], '\x8A');
    EXPECT_EQ(Code(12), 0x8113) << "the right half of the pair 8A 20 (JIS 33 01)";
    EXPECT_EQ(Code(13), ' ') << "the line goes on in step";
}

}  // namespace
