// The handlers that make sharing the machine with an unknowing foreground
// program safe, and the routine that installs the resident handlers.
#pragma once

#include "platform/types.h"
#include "resident/1_image/kernel_state.h"
#include "resident/3_line/line_engine.h"

namespace bkr {

// BIOS shift-state byte and the abort chord SHIFT + GRPH + CTRL.
inline constexpr uint16_t kShiftStateOffset = 0x053A;
inline constexpr uint8_t kAbortChord = 0x19;

// INT 24h answers.
inline constexpr uint8_t kAnswerIgnore = 0;
inline constexpr uint8_t kAnswerRetry = 1;
inline constexpr uint8_t kAnswerFail = 3;
inline constexpr int kCriticalRetries = 6;
// INT 24h error code (DI's low byte) of a write-protected disk.
inline constexpr uint8_t kCriticalWriteProtect = 0x00;

void InstallHandlers(KernelState& k);
// While a download runs, RTS is off for the length of each disk BIOS call.
void DiskBiosGuard(GuardState& g, const LineEngine& e, platform::Regs& r);
// CrtBiosGuard as its entry carries it out: the previous INT 18h handler,
// whose registers reach the caller with the caller's own flags, then the
// write to port 64h that re-arms the vertical-sync interrupt. `owner` is
// the image the entry belongs to.
platform::Hook CrtBiosGuard(const KernelState& k, void* owner);
// KeyboardHook after the previous INT 09h handler, which its entry calls
// first.
void KeyboardHook(KernelState& k);
void BreakHandler(platform::Regs& r);
void CriticalErrorHandler(GuardState& g, platform::Regs& r);
void ResetCriticalErrorCount(GuardState& g);

}  // namespace bkr
