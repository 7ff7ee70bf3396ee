// The background task of one download: armed by a start request, started
// at the next INT 28h on its own stack, its top procedure run through
// TaskEntry, from opening the line to the alert.
#pragma once

#include "platform/types.h"

namespace bkr {

struct ResidentImage;

// Arms the task for the download just asked for; inside INT 2Fh, with
// interrupts disabled.
void StartDownloadTask(ResidentImage& im);
// Entered as an interrupt call through TaskEntry.
void TaskBody(ResidentImage& im, platform::Regs& r);
// The download is over: no longer busy, and the alert.
void EndTask(ResidentImage& im);

}  // namespace bkr
