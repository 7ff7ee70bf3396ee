// What the line engine works on: the line's own state, the kernel's channel,
// abort flag, receive-interrupt entry and links, the status block, and the
// task core its waits yield through. The layer above builds it from the
// image.
#pragma once

#include "resident/1_image/kernel_state.h"
#include "resident/1_image/line_state.h"
#include "resident/1_image/status_block.h"
#include "resident/2_task/scheduler.h"

namespace bkr {

struct LineEngine {
    LineState& Line;
    const KernelState& Kernel;
    StatusBlock& Status;
    TaskCore Task;
};

}  // namespace bkr
