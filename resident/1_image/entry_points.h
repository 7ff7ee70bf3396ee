// Where the program's handlers lie in its code segment, and the far
// addresses they get once the program is loaded.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace bkr {

// Offsets in the code segment.
inline constexpr uint16_t kEntryControlHandler = 0x0100;
inline constexpr uint16_t kEntryIdleHandler = 0x0180;
inline constexpr uint16_t kEntryVsyncHandler = 0x0200;
inline constexpr uint16_t kEntryKeyboardHook = 0x0280;
inline constexpr uint16_t kEntryDiskBiosGuard = 0x0300;
inline constexpr uint16_t kEntryCrtBiosGuard = 0x0380;
inline constexpr uint16_t kEntryBreakHandler = 0x0400;
inline constexpr uint16_t kEntryCriticalErrorHandler = 0x0480;
inline constexpr uint16_t kEntryReceiveInterrupt = 0x0500;
inline constexpr uint16_t kEntryTaskBody = 0x0580;
inline constexpr uint16_t kEntryDivideError = 0x0600;
inline constexpr uint16_t kEntryOverlayManager = 0x0680;

struct EntryPoints {
    platform::FarPtr ControlHandler, IdleHandler, VsyncHandler, KeyboardHook, DiskBiosGuard,
        CrtBiosGuard, BreakHandler, CriticalErrorHandler, ReceiveInterrupt, TaskBody, DivideError,
        OverlayManager;
};

}  // namespace bkr
