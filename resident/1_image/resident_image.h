// The resident program's image: every module-level variable of one run of
// BKR. Each run gets its own; a copy that stays resident keeps it until it
// frees its memory.
#pragma once

#include <cstdint>

#include "platform/program.h"
#include "resident/1_image/kernel_state.h"
#include "resident/1_image/line_state.h"
#include "resident/1_image/status_block.h"
#include "resident/1_image/transfer_state.h"

namespace bkr {

struct LineServices;

struct ResidentImage {
    // Defined in the top layer, which knows the line's table of services.
    ResidentImage();

    platform::ProgramStart Start;
    KernelState Kernel;
    SchedulerState Scheduler;
    GuardState Guards;
    LineState Line;
    TransferState Transfer;
    const LineServices* Services;
    // In the data segment, where the machine's owner reads it.
    StatusBlock* Status = nullptr;
    // The heap block that holds the ReceiveBuffer. It lives as long as the
    // program's memory: nothing of the program frees it.
    uint8_t* Heap = nullptr;
};

}  // namespace bkr
