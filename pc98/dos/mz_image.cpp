/*
 * Checks an MZ executable and places it in memory. ParseMz turns the header and the fixup table
 * into an MzImage, refusing offsets that leave the file or the load module. LoadMz relies on those
 * checks and does not repeat them, so both must be given the same file bytes.
 */
#include "pc98/dos/mz_image.h"

#include <algorithm>

namespace pc98::dos {

namespace {

// Header fields (words at these offsets).
constexpr uint32_t kSignature = 0x00;
constexpr uint32_t kLastPageBytes = 0x02;
constexpr uint32_t kPages = 0x04;
constexpr uint32_t kFixupCount = 0x06;
constexpr uint32_t kHeaderParagraphs = 0x08;
constexpr uint32_t kMinAlloc = 0x0A;
constexpr uint32_t kMaxAlloc = 0x0C;
constexpr uint32_t kInitialSs = 0x0E;
constexpr uint32_t kInitialSp = 0x10;
constexpr uint32_t kInitialIp = 0x14;
constexpr uint32_t kInitialCs = 0x16;
constexpr uint32_t kFixupTable = 0x18;
constexpr uint32_t kHeaderMinimum = 0x1C;

constexpr uint32_t kPageBytes = 512;
constexpr uint16_t kMz = 0x5A4D;  // "MZ"
constexpr uint16_t kZm = 0x4D5A;  // "ZM", which DOS also takes
constexpr uint32_t kLargestModule = 0xA0000;  // what conventional memory could hold

// Little-endian read with no bounds check: the caller must know that at + 1 lies inside the file.
uint16_t Word(const std::vector<uint8_t>& f, uint32_t at) {
    return static_cast<uint16_t>(f[at] | (f[at + 1] << 8));
}

}  // namespace

std::optional<MzImage> ParseMz(const std::vector<uint8_t>& file, std::string& error) {
    if (file.size() < kHeaderMinimum ||
        (Word(file, kSignature) != kMz && Word(file, kSignature) != kZm)) {
        error = "no MZ signature";
        return std::nullopt;
    }
    const uint32_t pages = Word(file, kPages);
    const uint32_t last = Word(file, kLastPageBytes);
    const uint32_t header = Word(file, kHeaderParagraphs) * 16u;
    if (pages == 0 || last >= kPageBytes) {
        error = "a bad image size in the header";
        return std::nullopt;
    }
    // The last page may be partly used, and 0 there means a full one: 3 pages with 0x20 bytes in
    // the last give 1536 - 480 = 1056 bytes.
    const uint32_t image_size = pages * kPageBytes - (last ? kPageBytes - last : 0);
    // The header may exceed neither size, or the unsigned subtraction for module_size would wrap.
    if (header < kHeaderMinimum || header > image_size || header > file.size()) {
        error = "a bad header size";
        return std::nullopt;
    }
    MzImage m;
    m.module_offset = header;
    // A file shorter than its header says loads what it holds, as DOS does.
    m.module_size = std::min<uint32_t>(image_size, static_cast<uint32_t>(file.size())) - header;
    if (m.module_size > kLargestModule) {
        error = "a load module larger than conventional memory";
        return std::nullopt;
    }
    // Rounds up to whole paragraphs. The size limit above keeps the result at 0xA000 or less, so
    // it fits 16 bits.
    m.module_paragraphs = static_cast<uint16_t>((m.module_size + 15) / 16);
    m.min_alloc = Word(file, kMinAlloc);
    m.max_alloc = Word(file, kMaxAlloc);
    m.ss = Word(file, kInitialSs);
    m.sp = Word(file, kInitialSp);
    m.cs = Word(file, kInitialCs);
    m.ip = Word(file, kInitialIp);

    const uint32_t count = Word(file, kFixupCount);
    const uint32_t table = Word(file, kFixupTable);
    if (table + count * 4 > file.size()) {
        error = "a fixup table beyond the end of the file";
        return std::nullopt;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const MzImage::Fixup f{Word(file, table + i * 4), Word(file, table + i * 4 + 2)};
        // The whole word must lie in the module: with 1024 bytes, 003F:000E ends exactly at 1024
        // and passes, while 003F:000F is refused.
        if (f.segment * 16u + f.offset + 2 > m.module_size) {
            error = "a fixup outside the load module";
            return std::nullopt;
        }
        m.fixups.push_back(f);
    }
    return m;
}

void LoadMz(const MzImage& image, const std::vector<uint8_t>& file, Memory& memory, uint16_t segment) {
    const uint32_t base = Memory::Linear(segment, 0);
    memory.Write(base, file.data() + image.module_offset, image.module_size);
    for (const MzImage::Fixup& f : image.fixups) {
        const uint32_t at = base + f.segment * 16u + f.offset;
        // The sum wraps at 16 bits like a segment register: a stored 0x0012 loaded at 0x1110
        // becomes 0x1122.
        memory.SetWord(at, static_cast<uint16_t>(memory.Word(at) + segment));
    }
}

}  // namespace pc98::dos
