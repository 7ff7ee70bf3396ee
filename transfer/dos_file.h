// The file variable of the date and file utility unit: a name, a DOS
// handle, whether it is open, and a record size (always 1 byte here).
#pragma once

#include <cstdint>

#include "kernel/pstring.h"

namespace bkr {

struct DosFile {
    static constexpr int kMaxName = 79;  // longer names are cut when bound
    PString Name;
    uint16_t Handle = 0;
    bool IsOpen = false;
    uint16_t RecordSize = 1;
};

}  // namespace bkr
