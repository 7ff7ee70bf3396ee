#include "resident/2_task/scheduler.h"

#include "platform/context.h"
#include "platform/cpu.h"
#include "platform/ports.h"
#include "resident/1_image/download_status.h"
#include "resident/1_image/machine_ports.h"
#include "resident/1_image/resident_image.h"
#include "resident/1_image/vectors.h"

namespace bkr {

namespace {

constexpr uint16_t kStartDelayTicks = 10;
constexpr uint16_t kSwitchTicks = 5;

// The foreground's side of a switch back: where the task's yield (or its
// end) lands. The pending return into IdleHandler is where this leads.
void YieldLanding(ResidentImage& im) {
    SchedulerState& s = im.Scheduler;
    platform::DisableInterrupts();
    s.TaskWaiting = 1;
    platform::EnableInterrupts();
    RestoreTaskHandlers(im);
}

// The rest of IdleHandler's first-entry path, run as the task on the
// fresh TaskStack.
void FirstEntry(void* p) {
    auto& im = *static_cast<ResidentImage*>(p);
    SchedulerState& s = im.Scheduler;
    platform::EnableInterrupts();
    platform::Regs r{};
    platform::CallInterruptHandler(im.Kernel.Links.TaskEntry, r);
    platform::DisableInterrupts();
    s.BusyFlag = 0;
    s.FreshStart = 0;
    s.SwitchDue = 0;
    s.TaskWaiting = 0;
    platform::EnableInterrupts();
    SwitchContext(im);  // never continued: BusyFlag is 0
}

}  // namespace

void StartTask(ResidentImage& im) {
    SchedulerState& s = im.Scheduler;
    LineState& line = im.Line;
    im.Kernel.AbortFlag = 0;
    line.RingCount = 0;
    line.RingWriteIndex = kRingResetIndex;
    line.RingReadIndex = kRingResetIndex;
    s.StartDelay = 1;
    line.FlowHold = 0;
    s.TickCount = 0;
    s.BusyFlag = 1;
    s.FreshStart = 1;
    StatusBlock& status = *im.Status;
    status.Busy = 1;
    status.Protocol = im.Transfer.Request.ProtocolCode;
    status.Outcome = static_cast<uint8_t>(DownloadOutcome::None);
    ResetDownloadStatus(*im.Status);
    ++status.DownloadCount;
    s.TaskContext.Task.set_label("task");
    platform::PrepareContext(s.TaskContext.Task, s.TaskStack, &FirstEntry, &im);
}

void SwitchContext(ResidentImage& im) {
    SchedulerState& s = im.Scheduler;
    platform::DisableInterrupts();
    s.TickCount = 0;
    s.TaskWaiting = 0;
    ++im.Status->SwitchCount;
    im.Status->TaskRunning = s.SwitchState != kSwitchTask;
    switch (s.SwitchState) {
        case kSwitchFirstEntry:  // into the fresh stack, at FirstEntry
        case kSwitchForeground:  // back into the task after its TaskYield
            s.SwitchState = kSwitchTask;
            platform::SwitchContext(s.TaskContext.Foreground, s.TaskContext.Task);
            YieldLanding(im);
            return;
        case kSwitchTask:
        default:
            s.SwitchState = kSwitchForeground;
            if (s.BusyFlag == 0) {
                // The task has ended; its stack is prepared afresh by the
                // next StartTask.
                platform::LeaveContext(s.TaskContext.Task, s.TaskContext.Foreground);
            }
            platform::SwitchContext(s.TaskContext.Task, s.TaskContext.Foreground);
            platform::EnableInterrupts();
            return;
    }
}

void TaskYield(ResidentImage& im) { SwitchContext(im); }

void IdleHandler(ResidentImage& im, platform::Regs& r) {
    SchedulerState& s = im.Scheduler;
    platform::Regs previous = r;
    platform::CallInterruptHandler(im.Kernel.SavedInt28, previous);
    if (im.Guards.DiskBusyCount != 0) return;
    if (s.BusyFlag != 1) return;
    if (s.FreshStart == 1) {
        platform::DisableInterrupts();
        s.FreshStart = 0;
        platform::EnableInterrupts();
        InstallTaskHandlers(im);
        s.SwitchState = kSwitchFirstEntry;
        SwitchContext(im);
        return;
    }
    if (s.SwitchDue == 1) {
        platform::DisableInterrupts();
        s.SwitchDue = 0;
        platform::EnableInterrupts();
        InstallTaskHandlers(im);
        SwitchContext(im);
    }
}

void VsyncHandler(ResidentImage& im, platform::Regs& r) {
    SchedulerState& s = im.Scheduler;
    platform::Regs previous = r;
    platform::CallInterruptHandler(im.Kernel.SavedInt0A, previous);
    platform::DisableInterrupts();
    if (s.StartDelay == 1) {
        if (s.TickCount >= kStartDelayTicks) s.StartDelay = 0;
    } else if (s.BusyFlag == 1 && s.TaskWaiting == 1 && s.TickCount >= kSwitchTicks) {
        s.SwitchDue = 1;
    }
    platform::EnableInterrupts();
    platform::OutPort(kPicMaskPort, platform::InPort(kPicMaskPort) & ~kVsyncIrqBit);
    ++s.TickCount;
    platform::OutPort(kPicCommandPort, kNonSpecificEoi);
    platform::OutPort(kVsyncResetPort, 0);
}

void InstallTaskHandlers(ResidentImage& im) {
    SchedulerState& s = im.Scheduler;
    platform::DisableInterrupts();
    TakeOverVector(0x24, im.Kernel.Entries.CriticalErrorHandler, s.SavedInt24);
    TakeOverVector(0x23, im.Kernel.Entries.BreakHandler, s.SavedInt23);
    platform::EnableInterrupts();
}

void RestoreTaskHandlers(ResidentImage& im) {
    SchedulerState& s = im.Scheduler;
    platform::DisableInterrupts();
    WriteVector(0x23, s.SavedInt23);
    WriteVector(0x24, s.SavedInt24);
    platform::EnableInterrupts();
}

}  // namespace bkr
