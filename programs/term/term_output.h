// What TERM shows goes to the console driver's own output, INT 29h, a byte
// at a time, as DOS itself hands the driver what a program writes to CON:
// the console draws it, escape sequences and all. TERM does not write
// through DOS: MS-DOS looks at the keyboard every 64th character it writes
// to CON and takes a ^C, ^S or ^P waiting there for itself (CTRLC.ASM,
// STATCHK), keys a terminal must send to its host; INT 29h makes no such
// check and leaves InDOS alone, so BKR's task may run whenever TERM idles.
#pragma once

#include <cstdint>

namespace programs {

void ShowByte(uint8_t byte);
void Show(const uint8_t* bytes, int count);
// A NUL-ended text.
void Show(const char* text);

}  // namespace programs
