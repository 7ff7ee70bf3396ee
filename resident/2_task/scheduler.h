// The background task and its scheduler. The task runs on its own stack and
// gets the processor only inside the DOS idle interrupt (INT 28h), spaced by
// the vertical-sync ticks; it gives the processor back only by yielding or
// by ending. Nothing preempts it.
#pragma once

#include <cstdint>

#include "platform/types.h"
#include "resident/1_image/kernel_state.h"
#include "resident/1_image/line_state.h"
#include "resident/1_image/status_block.h"

namespace bkr {

// What the task core works on; the layer above builds it from the image.
struct TaskCore {
    SchedulerState& Scheduler;
    // The abort flag, the saved INT 28h and 0Ah vectors, the entries of the
    // task's own handlers, and TaskEntry.
    KernelState& Kernel;
    const GuardState& Guards;  // DiskBusyCount
    StatusBlock& Status;
};

// Arms the task for the download just asked for, inside INT 2Fh with
// interrupts disabled: at the next INT 28h it starts at first_entry(arg) on
// a fresh TaskStack; the line's ring starts empty.
void StartTask(const TaskCore& t, LineState& line, uint8_t protocol_code, void (*first_entry)(void*),
               void* arg);
// The rest of IdleHandler's first-entry path, run as the task on its fresh
// stack: TaskEntry, then the switch back for good.
void RunTask(const TaskCore& t);
void TaskYield(const TaskCore& t);
void SwitchContext(const TaskCore& t);
// IdleHandler after the previous INT 28h handler, which its entry calls
// first; the entry comes here only while FreshStart or SwitchDue is set.
void IdleHandler(const TaskCore& t);
// VsyncHandler after the previous INT 0Ah handler, which its entry calls
// first.
void VsyncHandler(const TaskCore& t);
void InstallTaskHandlers(const TaskCore& t);
void RestoreTaskHandlers(const TaskCore& t);

}  // namespace bkr
