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
#include "resident/8_program/wiring.h"

namespace bkr {

namespace {

// The handler a far address resolves to, with this run's image as its data.
template <void (*Handler)(ResidentImage&, platform::Regs&)>
void Entry(void* image, platform::Regs& r) {
    Handler(*static_cast<ResidentImage*>(image), r);
}

// Each handler with the parts of the image it works on.
void Idle(ResidentImage& im, platform::Regs& r) { IdleHandler(TaskCoreOf(im), r); }
void Vsync(ResidentImage& im, platform::Regs& r) { VsyncHandler(TaskCoreOf(im), r); }
void Keyboard(ResidentImage& im, platform::Regs& r) { KeyboardHook(im.Kernel, r); }
void DiskBios(ResidentImage& im, platform::Regs& r) { DiskBiosGuard(im.Guards, LineEngineOf(im), r); }
void CrtBios(ResidentImage& im, platform::Regs& r) { CrtBiosGuard(im.Kernel, r); }
void Break(ResidentImage&, platform::Regs& r) { BreakHandler(r); }
void CriticalError(ResidentImage& im, platform::Regs& r) { CriticalErrorHandler(im.Guards, r); }
void Receive(ResidentImage& im, platform::Regs& r) { ReceiveInterrupt(LineEngineOf(im), r); }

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
    e.IdleHandler = define(kEntryIdleHandler, &Entry<Idle>);
    e.VsyncHandler = define(kEntryVsyncHandler, &Entry<Vsync>);
    e.KeyboardHook = define(kEntryKeyboardHook, &Entry<Keyboard>);
    e.DiskBiosGuard = define(kEntryDiskBiosGuard, &Entry<DiskBios>);
    e.CrtBiosGuard = define(kEntryCrtBiosGuard, &Entry<CrtBios>);
    e.BreakHandler = define(kEntryBreakHandler, &Entry<Break>);
    e.CriticalErrorHandler = define(kEntryCriticalErrorHandler, &Entry<CriticalError>);
    e.ReceiveInterrupt = define(kEntryReceiveInterrupt, &Entry<Receive>);
    e.TaskBody = define(kEntryTaskBody, &Entry<TaskBody>);
    e.DivideError = define(kEntryDivideError, &Entry<DivideError>);
    e.OverlayManager = define(kEntryOverlayManager, &Entry<OverlayManager>);
    return e;
}

}  // namespace bkr
