// The real-mode programs (BKR.EXE, BKRC.EXE) as DOS will load them: an MZ
// header that agrees with the file, the one relocation pointing at the
// word that holds the data group, and the entry stubs at their fixed
// offsets.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/cpu.h"

namespace {

std::vector<uint8_t> ReadExe(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint16_t Word(const std::vector<uint8_t>& b, std::size_t at) {
    return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

struct MzHeader {
    uint16_t last_page_bytes, pages, relocations, header_paragraphs, min_alloc, max_alloc, ss, sp,
        checksum, ip, cs, relocation_table;
};

MzHeader Parse(const std::vector<uint8_t>& b) {
    MzHeader h{};
    uint16_t* fields = &h.last_page_bytes;
    for (int i = 0; i < 12; ++i) fields[i] = Word(b, 2 + 2 * static_cast<std::size_t>(i));
    return h;
}

class DosExe : public ::testing::TestWithParam<const char*> {};

TEST_P(DosExe, HeaderAgreesWithTheFileAndTheLoadModule) {
    const std::vector<uint8_t> exe = ReadExe(GetParam());
    ASSERT_GE(exe.size(), 0x20u) << GetParam();
    ASSERT_EQ(exe[0], 'M');
    ASSERT_EQ(exe[1], 'Z');
    const MzHeader h = Parse(exe);

    const std::size_t file_bytes =
        (h.pages - 1u) * 512u + (h.last_page_bytes ? h.last_page_bytes : 512u);
    EXPECT_EQ(file_bytes, exe.size());
    const std::size_t header_bytes = h.header_paragraphs * 16u;
    ASSERT_LE(h.relocation_table + 4u * h.relocations, header_bytes);
    const std::size_t module_bytes = exe.size() - header_bytes;
    const std::size_t memory_bytes = module_bytes + h.min_alloc * 16u;
    EXPECT_LE(h.min_alloc, h.max_alloc);

    // Code, then the data group, which holds the stack.
    EXPECT_EQ(h.cs, 0);
    EXPECT_LT(h.ip, module_bytes);
    EXPECT_GT(h.ss, 0);
    EXPECT_LE(h.ss * 16u + h.sp, memory_bytes);
    EXPECT_LE(memory_bytes - h.ss * 16u, 0x10000u) << "the data group fits a segment";
    EXPECT_LE(h.ss * 16u, 0x10000u) << "the code fits a segment";

    // The one relocation: the word the entry stubs load DS from holds the
    // data group's paragraph, counted from the load segment.
    ASSERT_EQ(h.relocations, 1);
    const uint16_t offset = Word(exe, h.relocation_table);
    const uint16_t segment = Word(exe, h.relocation_table + 2u);
    const std::size_t target = segment * 16u + offset;
    ASSERT_LT(target + 2, module_bytes);
    EXPECT_EQ(Word(exe, header_bytes + target), h.ss);
}

TEST_P(DosExe, EntryStubsSitAtTheirOffsetsInTheCodeSegment) {
    const std::vector<uint8_t> exe = ReadExe(GetParam());
    const std::size_t code = Parse(exe).header_paragraphs * 16u;
    ASSERT_GE(exe.size(), code + platform::EntrySlotOffset(platform::kEntrySlots));
    for (int slot = 0; slot < platform::kEntrySlots; ++slot) {
        SCOPED_TRACE(slot);
        const std::size_t stub = code + platform::EntrySlotOffset(slot);
        // PUSH 0 (room for a chain target), PUSH slot, JMP NEAR to the
        // common entry.
        EXPECT_EQ(exe[stub], 0x6A);
        EXPECT_EQ(exe[stub + 1], 0x00);
        EXPECT_EQ(exe[stub + 2], 0x6A);
        EXPECT_EQ(exe[stub + 3], slot);
        EXPECT_EQ(exe[stub + 4], 0xE9);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, DosExe, ::testing::Values(BKR_EXE_PATH, BKRC_EXE_PATH));

}  // namespace
