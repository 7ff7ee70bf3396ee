// The boot sector of BKR98.FDI, as mformat left it, run as a PC-98's IPL
// runs it: its 1,024 bytes at 1FC0:0000 and a far jump there (NP2kai,
// bios/bios1b.c, boot_fd1 and boot_fd). The disk holds no system, so the
// sector says so on the text screen and halts, rather than run an IBM PC
// loader's BIOS calls, which the PC-98 does not have.
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/text_screen.h"

namespace {

constexpr uint32_t kFdiHeaderBytes = 4096;
constexpr uint32_t kSectorBytes = 1024;
constexpr uint32_t kBootSegment = 0x1FC0;
constexpr uint8_t kWhite = 7;
constexpr uint32_t kMemoryBytes = 0x100000;

TEST(DiskBootSector, SaysTheDiskHoldsNoSystemAndHalts) {
    std::ifstream in(BKR98_DISK_IMAGE, std::ios::binary);
    const std::vector<char> image{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GE(image.size(), kFdiHeaderBytes + kSectorBytes);
    const std::vector<char> sector(image.begin() + kFdiHeaderBytes, image.begin() + kFdiHeaderBytes + kSectorBytes);

    uc_engine* uc = nullptr;
    ASSERT_EQ(uc_open(UC_ARCH_X86, UC_MODE_16, &uc), UC_ERR_OK);
    ASSERT_EQ(uc_mem_map(uc, 0, kMemoryBytes, UC_PROT_ALL), UC_ERR_OK);
    ASSERT_EQ(uc_mem_write(uc, kBootSegment * 16, sector.data(), sector.size()), UC_ERR_OK);
    // What the BIOS leaves: the stack below the loaded sector, DS and ES
    // anywhere (the sector sets its own).
    int cs = kBootSegment, ss = 0, sp = 0x7C00, ds = 0x1234, ip = 0;
    uc_reg_write(uc, UC_X86_REG_CS, &cs);
    uc_reg_write(uc, UC_X86_REG_SS, &ss);
    uc_reg_write(uc, UC_X86_REG_SP, &sp);
    uc_reg_write(uc, UC_X86_REG_DS, &ds);
    uc_reg_write(uc, UC_X86_REG_ES, &ds);
    uc_reg_write(uc, UC_X86_REG_IP, &ip);
    // Unicorn returns at HLT; the count bounds a sector that runs astray.
    EXPECT_EQ(uc_emu_start(uc, kBootSegment * 16, UINT64_MAX, 0, 10000), UC_ERR_OK);

    uint32_t eip = 0, eflags = 0;
    uc_reg_read(uc, UC_X86_REG_EIP, &eip);
    uc_reg_read(uc, UC_X86_REG_EFLAGS, &eflags);
    uint8_t before = 0;
    uc_mem_read(uc, kBootSegment * 16 + ((eip - 1) & 0xFFFF), &before, 1);
    EXPECT_EQ(before, 0xF4) << "stopped other than at HLT";
    EXPECT_EQ(eflags & 0x200, 0u) << "halted with interrupts on: a key or the timer would wake it";

    // The message on row 12, a cell a character: its code in the low byte,
    // 0 in the high one (a one-byte character), white and shown.
    const uint32_t row_at = platform::TextCellOffset(12, 0);
    std::vector<uint8_t> codes(platform::kTextColumns * 2), attributes(platform::kTextColumns * 2);
    uc_mem_read(uc, platform::kTextCodeSegment * 16 + row_at, codes.data(), codes.size());
    uc_mem_read(uc, platform::kTextAttrSegment * 16 + row_at, attributes.data(), attributes.size());
    std::string row;
    for (int cell = 0; cell < platform::kTextColumns && codes[cell * 2] != 0; ++cell) {
        row += static_cast<char>(codes[cell * 2]);
        EXPECT_EQ(codes[cell * 2 + 1], 0) << "cell " << cell;
        EXPECT_EQ(attributes[cell * 2], kWhite << platform::kTextColourShift | platform::kTextShown) << "cell " << cell;
    }
    EXPECT_NE(row.find("no system"), std::string::npos) << row;
    EXPECT_NE(row.find("MS-DOS"), std::string::npos) << row;
    uc_close(uc);
}

}  // namespace
