// BKR's client: how a program on the machine asks the resident BKR for
// something. A request is INT 2Fh with BKR's signature in AX and BX, its
// code in DH, a number in DL and a string, ended by NUL, at DS:SI; BKR
// answers in the registers.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace programs {

inline constexpr uint8_t kBkrInterrupt = 0x2F;

// Requests by their codes in DH.
inline constexpr uint8_t kInstallCheck = 1;  // AX, BX: BKR's answer (resident/8_program/startup.h)
inline constexpr uint8_t kBusyQuery = 3;     // AL: 0 once no download runs
inline constexpr uint8_t kAbortRequest = 'R';
inline constexpr uint8_t kFolderRequest = 'D';
inline constexpr uint8_t kHostRequest = 'N';
inline constexpr uint8_t kVanLimitRequest = 'W';  // DL: the limit

// Whether a start request carries a file name (XMODEM's two).
inline bool NeedsName(char code) { return code == 'X' || code == 'K'; }

// The registers of request `code` with DL = `dl` and its string at `text`.
platform::Regs BkrRequest(uint8_t code, platform::FarPtr text, uint8_t dl = 0);

// Makes the request; the registers as BKR answered it.
platform::Regs AskBkr(uint8_t code, platform::FarPtr text, uint8_t dl = 0);

// Whether `answer`, the registers after an install check, are BKR's.
bool AnswersInstalled(const platform::Regs& answer);

// Whether BKR answers the install check.
bool BkrInstalled();

}  // namespace programs
