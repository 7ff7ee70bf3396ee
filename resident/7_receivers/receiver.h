// What the receivers work on: the line services and the engine they run
// on, the file handling, the status block, and the parts of the transfer
// state. The layer above builds it from the image once per download.
#pragma once

#include "resident/1_image/status_block.h"
#include "resident/1_image/transfer_state.h"
#include "resident/3_line/line_engine.h"
#include "resident/3_line/line_services.h"
#include "resident/5_files/file_handling.h"

namespace bkr {

struct Receiver {
    const LineServices& Line;
    LineEngine Engine;
    FileHandling Files;
    StatusBlock& Status;
    TransferRequest& Request;
    FileState& File;
    DataPath& Data;
    HeaderExchange& Headers;
    BlockState& Blocks;
    QuickVanState& Qv;
};

}  // namespace bkr
