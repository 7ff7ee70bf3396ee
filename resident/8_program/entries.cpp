#include "resident/8_program/entries.h"

#include "platform/cpu.h"
#include "platform/dos.h"
#include "resident/1_image/resident_image.h"
#include "resident/2_task/scheduler.h"
#include "resident/3_line/serial.h"
#include "resident/4_guards/guards.h"
#include "resident/8_program/control.h"
#include "resident/8_program/runtime.h"
#include "resident/8_program/task_body.h"
#include "resident/8_program/texts.h"

namespace bkr {

namespace {

// The handler a far address resolves to, with this run's image as its data.
template <void (*Handler)(ResidentImage&, platform::Regs&)>
void Entry(void* image, platform::Regs& r) {
    Handler(*static_cast<ResidentImage*>(image), r);
}

// The run time's own handlers.
void DivideError(ResidentImage& im, platform::Regs&) {
    platform::DosPrintString(kRuntimeErrorText);
    RuntimeExit(im, 200);
}
void OverlayManager(ResidentImage&, platform::Regs&) {}

}  // namespace

EntryPoints DefineEntries(ResidentImage& im) {
    const uint16_t cs = im.Kernel.CodeSegment;
    auto define = [&](uint16_t offset, platform::Handler handler) {
        return platform::DefineEntry(cs, offset, handler, &im);
    };
    EntryPoints e;
    e.ControlHandler = define(kEntryControlHandler, &Entry<ControlHandler>);
    e.IdleHandler = define(kEntryIdleHandler, &Entry<IdleHandler>);
    e.VsyncHandler = define(kEntryVsyncHandler, &Entry<VsyncHandler>);
    e.KeyboardHook = define(kEntryKeyboardHook, &Entry<KeyboardHook>);
    e.DiskBiosGuard = define(kEntryDiskBiosGuard, &Entry<DiskBiosGuard>);
    e.CrtBiosGuard = define(kEntryCrtBiosGuard, &Entry<CrtBiosGuard>);
    e.BreakHandler = define(kEntryBreakHandler, &Entry<BreakHandler>);
    e.CriticalErrorHandler = define(kEntryCriticalErrorHandler, &Entry<CriticalErrorHandler>);
    e.ReceiveInterrupt = define(kEntryReceiveInterrupt, &Entry<ReceiveInterrupt>);
    e.TaskBody = define(kEntryTaskBody, &Entry<TaskBody>);
    e.DivideError = define(kEntryDivideError, &Entry<DivideError>);
    e.OverlayManager = define(kEntryOverlayManager, &Entry<OverlayManager>);
    return e;
}

}  // namespace bkr
