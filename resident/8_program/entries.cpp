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

// The work of a hook entry, with the parts of the image it works on.
template <void (*Work)(ResidentImage&)>
void HookWork(void* image) {
    Work(*static_cast<ResidentImage*>(image));
}

void Idle(ResidentImage& im) { IdleHandler(TaskCoreOf(im)); }
void Vsync(ResidentImage& im) { VsyncHandler(TaskCoreOf(im)); }
void Keyboard(ResidentImage& im) { KeyboardHook(im.Kernel); }
void Receive(ResidentImage& im) { ReceiveInterrupt(im.Line, im.Kernel); }

// Each handler with the parts of the image it works on.
void DiskBios(ResidentImage& im, platform::Regs& r) { DiskBiosGuard(im.Guards, LineEngineOf(im), r); }
void Break(ResidentImage&, platform::Regs& r) { BreakHandler(r); }
void CriticalError(ResidentImage& im, platform::Regs& r) { CriticalErrorHandler(im.Guards, r); }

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
    auto& hooks = im.Kernel.Hooks;
    hooks.Idle = {.previous = &im.Kernel.SavedInt28,
                  .wake = {&im.Scheduler.FreshStart, &im.Scheduler.SwitchDue},
                  .work = &HookWork<Idle>,
                  .image = &im};
    hooks.Vsync = {.previous = &im.Kernel.SavedInt0A, .work = &HookWork<Vsync>, .image = &im};
    hooks.Keyboard = {.previous = &im.Kernel.SavedInt09, .work = &HookWork<Keyboard>, .image = &im};
    hooks.CrtBios = CrtBiosGuard(im.Kernel, &im);
    hooks.Receive = {.work = &HookWork<Receive>, .image = &im};
    EntryPoints e;
    e.ControlHandler = define(kEntryControlHandler, &Entry<ControlHandler>);
    e.IdleHandler = platform::DefineHookEntry(cs, kEntryIdleHandler, hooks.Idle);
    e.VsyncHandler = platform::DefineHookEntry(cs, kEntryVsyncHandler, hooks.Vsync);
    e.KeyboardHook = platform::DefineHookEntry(cs, kEntryKeyboardHook, hooks.Keyboard);
    e.DiskBiosGuard = define(kEntryDiskBiosGuard, &Entry<DiskBios>);
    e.CrtBiosGuard = platform::DefineHookEntry(cs, kEntryCrtBiosGuard, hooks.CrtBios);
    e.BreakHandler = define(kEntryBreakHandler, &Entry<Break>);
    e.CriticalErrorHandler = define(kEntryCriticalErrorHandler, &Entry<CriticalError>);
    e.ReceiveInterrupt = platform::DefineHookEntry(cs, kEntryReceiveInterrupt, hooks.Receive);
    e.TaskBody = define(kEntryTaskBody, &Entry<TaskBody>);
    e.DivideError = define(kEntryDivideError, &Entry<DivideError>);
    e.OverlayManager = define(kEntryOverlayManager, &Entry<OverlayManager>);
    return e;
}

}  // namespace bkr
