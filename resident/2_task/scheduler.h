// The background task and its scheduler. The task runs on its own stack and
// gets the processor only inside the DOS idle interrupt (INT 28h), spaced by
// the vertical-sync ticks; it gives the processor back only by yielding or
// by ending. Nothing preempts it.
#pragma once

#include "platform/types.h"

namespace bkr {

struct ResidentImage;

void StartTask(ResidentImage& im);
void TaskYield(ResidentImage& im);
void SwitchContext(ResidentImage& im);
void IdleHandler(ResidentImage& im, platform::Regs& r);
void VsyncHandler(ResidentImage& im, platform::Regs& r);
void InstallTaskHandlers(ResidentImage& im);
void RestoreTaskHandlers(ResidentImage& im);

}  // namespace bkr
