// MS-DOS .EXE files ("MZ" images): the header, the load module and its
// segment fixups, as the DOS loader reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc98/memory.h"

namespace pc98::dos {

struct MzImage {
    uint32_t module_offset = 0;     // the load module's place in the file
    uint32_t module_size = 0;       // its length in bytes
    uint16_t module_paragraphs = 0;
    uint16_t min_alloc = 0;         // paragraphs the program needs beyond it
    uint16_t max_alloc = 0;         // and would take
    uint16_t ss = 0, sp = 0, cs = 0, ip = 0;  // SS and CS relative to the load segment
    struct Fixup {
        uint16_t offset, segment;  // a word of the module to add the load segment to
    };
    std::vector<Fixup> fixups;
};

// The image in `file`; nullopt and why, if it is not one DOS could load.
std::optional<MzImage> ParseMz(const std::vector<uint8_t>& file, std::string& error);

// Copies the load module to `segment` and applies the fixups.
void LoadMz(const MzImage& image, const std::vector<uint8_t>& file, Memory& memory, uint16_t segment);

}  // namespace pc98::dos
