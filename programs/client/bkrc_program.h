// BKRC, BKR's client for batch files and for other communications
// programs' shell escapes: one request to the resident BKR from the DOS
// prompt (see bkrc_command.h for the command line). It prints what it did,
// in BKR's words, and its exit code (ERRORLEVEL) says how it went.
#pragma once

#include <cstdint>

#include "platform/program.h"

namespace programs {

// BKRC's exit codes, in the order a batch file's IF ERRORLEVEL tests them
// (each test is "this code or higher"): the higher, the worse.
inline constexpr uint8_t kBkrcDone = 0;         // BKR is idle (BKRC alone), or the request was made
inline constexpr uint8_t kBkrcBusy = 1;         // a download runs: BKRC alone, or a download refused
inline constexpr uint8_t kBkrcNotResident = 2;  // no BKR answers: nothing was asked
inline constexpr uint8_t kBkrcBadArgument = 3;  // the command line is wrong: nothing was asked

extern const platform::ProgramDescriptor kBkrcProgram;

}  // namespace programs
