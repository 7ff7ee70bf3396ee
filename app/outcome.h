// How a download ended, for the person who ran it: the exit status and one
// line naming the cause, from BKR's status block and what bkr98 itself saw.
#pragma once

#include <string>

#include "resident/1_image/status_block.h"

namespace app {

// What bkr98 knows of the end that BKR does not.
struct HostView {
    bool ended = true;     // false: the time limit ran out while BKR was busy
    int cancel_signal = 0;  // the signal on which bkr98 pressed the abort chord
    bool carrier = true;    // the line's carrier detect at the end
};

struct Outcome {
    int exit_status;
    std::string reason;  // empty when the download ended normally
};

Outcome DescribeOutcome(const bkr::StatusBlock& status, const HostView& host);

}  // namespace app
