// The background task's top procedure: one whole download, from opening
// the line to the alert.
#pragma once

#include "platform/types.h"

namespace bkr {

struct ResidentImage;

// Entered as an interrupt call through TaskEntry.
void TaskBody(ResidentImage& im, platform::Regs& r);
// The download is over: no longer busy, and the alert.
void EndTask(ResidentImage& im);

}  // namespace bkr
