#include "resident/8_program/entries.h"

#include "platform/cpu.h"
#include "platform/dos.h"
#include "resident/1_image/resident_image.h"
#include "resident/2_task/scheduler.h"
#include "resident/3_line/receive_interrupt.h"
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
template <int kChannel>
void Receive(ResidentImage& im) {
    ReceiveOn<kChannel>(im.Line, im.Kernel);
}

// ChannelVector does not change while BKR is resident: its receive
// interrupt is chosen once.
void (*ReceiveWork(uint16_t channel_vector))(void*) {
    switch (ChannelIndex(channel_vector)) {
        case 0: return &HookWork<Receive<0>>;
        case 1: return &HookWork<Receive<1>>;
        default: return &HookWork<Receive<2>>;
    }
}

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
    auto define = [&](EntrySlot slot, platform::Handler handler) {
        return platform::DefineEntry(cs, EntryOffset(slot), handler, &im);
    };
    auto define_hook = [&](EntrySlot slot, const platform::Hook& hook) {
        return platform::DefineHookEntry(cs, EntryOffset(slot), hook);
    };
    auto& hooks = im.Kernel.Hooks;
    hooks.Idle = {.previous = &im.Kernel.SavedInt28,
                  .wake = {&im.Scheduler.FreshStart, &im.Scheduler.SwitchDue},
                  .work = &HookWork<Idle>,
                  .image = &im};
    hooks.Vsync = {.previous = &im.Kernel.SavedInt0A, .work = &HookWork<Vsync>, .image = &im};
    hooks.Keyboard = {.previous = &im.Kernel.SavedInt09, .work = &HookWork<Keyboard>, .image = &im};
    hooks.CrtBios = CrtBiosGuard(im.Kernel, &im);
    hooks.Receive = {.work = ReceiveWork(im.Kernel.ChannelVector), .image = &im};
    EntryPoints e;
    e.ControlHandler = define(EntrySlot::ControlHandler, &Entry<ControlHandler>);
    e.IdleHandler = define_hook(EntrySlot::IdleHandler, hooks.Idle);
    e.VsyncHandler = define_hook(EntrySlot::VsyncHandler, hooks.Vsync);
    e.KeyboardHook = define_hook(EntrySlot::KeyboardHook, hooks.Keyboard);
    e.DiskBiosGuard = define(EntrySlot::DiskBiosGuard, &Entry<DiskBios>);
    e.CrtBiosGuard = define_hook(EntrySlot::CrtBiosGuard, hooks.CrtBios);
    e.BreakHandler = define(EntrySlot::BreakHandler, &Entry<Break>);
    e.CriticalErrorHandler = define(EntrySlot::CriticalErrorHandler, &Entry<CriticalError>);
    e.ReceiveInterrupt = define_hook(EntrySlot::ReceiveInterrupt, hooks.Receive);
    e.TaskBody = define(EntrySlot::TaskBody, &Entry<TaskBody>);
    e.DivideError = define(EntrySlot::DivideError, &Entry<DivideError>);
    e.OverlayManager = define(EntrySlot::OverlayManager, &Entry<OverlayManager>);
    return e;
}

void SelectReceiveChannel(ResidentImage& im) { im.Kernel.Hooks.Receive.work = ReceiveWork(im.Kernel.ChannelVector); }

}  // namespace bkr
