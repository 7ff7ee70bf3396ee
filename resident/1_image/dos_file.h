// The file variable of the date and file utility unit: a name, a DOS
// handle, whether it is open, and a record size (always 1 byte here).
#pragma once

#include <cstdint>

#include "resident/1_image/pstring.h"

namespace bkr {

struct DosFile {
    static constexpr int kMaxName = 79;  // longer names are cut when bound
    PString Name;
    uint16_t Handle = 0;
    bool IsOpen = false;
    uint16_t RecordSize = 1;
    uint16_t Written = 0;  // by the last WriteBlock, a short write's included
    uint16_t Error = 0;    // the DOS error of the last call that failed, 0 if none
};

}  // namespace bkr
