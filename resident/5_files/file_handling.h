// What the file handling works on: the file being received, the data path,
// the guards' critical-error count and the status block, and the line it
// asks whether the user has aborted. The layer above builds it.
#pragma once

#include "resident/1_image/kernel_state.h"
#include "resident/1_image/status_block.h"
#include "resident/1_image/transfer_state.h"
#include "resident/3_line/line_engine.h"
#include "resident/3_line/line_services.h"

namespace bkr {

struct FileHandling {
    FileState& File;
    DataPath& Data;
    GuardState& Guards;
    StatusBlock& Status;
    const LineServices& Line;
    LineEngine Engine;
};

}  // namespace bkr
