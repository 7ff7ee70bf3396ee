// TERM, a communications program for the PC-9801 that hands downloads to
// BKR: it owns one RS-232C channel with a receive routine of its own on the
// channel's vector (the vector BKR saves when a download takes the line
// and puts back at its end), shows what arrives through the console, and
// sends what is typed, the keys read from the keyboard BIOS. When it sees
// a ZModem sender's invitation it asks BKR for the download; a download of
// another protocol is asked for at its prompt (term_prompt.h). While BKR
// has the line, keys wait for it, and Ctrl-C asks BKR to abort. TERM calls
// the DOS idle interrupt in its loop, as DOS does while it waits for a key,
// so that BKR's task gets the processor, and halts until the next
// interrupt when it has nothing to do.
// A line without a carrier yet is waited for (a modem still dialling, a
// cable not yet plugged in); the session ends when a carrier that was
// there goes.
//
//   TERM [-N]     N: the channel, 0 (internal, the default), 1 or 2
//
// It needs BKR resident. Exit code 0, or 1 when BKR is not.
#pragma once

#include "platform/program.h"

namespace programs {

extern const platform::ProgramDescriptor kTermProgram;

}  // namespace programs
