// The keyboard part of the PC-9801 BIOS: INT 09h takes each scan code from
// the keyboard, keeps the shift state and the state of every key, and
// puts the key data of a make code into the key buffer; the keyboard
// functions of INT 18h read it. The buffer and its pointers lie in the
// BIOS data area, where programs (and FEPs) look at them (NP2kai,
// bios/bios09.c, bios/bios18.c, bios/biosmem.h):
//
//   0502h-0521h  the buffer: 16 words, scan code high, character low
//   0524h        head: the next word read      0526h  tail: the next written
//   0528h        the count of keys in it        052Ah-0539h  a bit a key, set while down
//   053Ah        the shift state
//
// A key typed into a full buffer is lost. CAPS and KANA are locking keys
// on the keyboard itself: down (their make code) while locked, so their
// bits follow make and break like the others'.
#pragma once

#include <cstdint>

#include "pc98/keyboard/key_layout.h"
#include "platform/types.h"

namespace pc98 {

class Machine;
class Memory;

inline constexpr uint16_t kKeyBuffer = 0x0502;
inline constexpr uint16_t kKeyBufferEnd = 0x0522;
inline constexpr uint16_t kKeyHead = 0x0524;
inline constexpr uint16_t kKeyTail = 0x0526;
inline constexpr uint16_t kKeyCount = 0x0528;
inline constexpr uint16_t kKeyDown = 0x052A;
inline constexpr int kKeyBufferSlots = (kKeyBufferEnd - kKeyBuffer) / 2;

// As the BIOS leaves it at boot: empty, no key down.
void ResetKeyboardData(Memory& memory);

// Puts key data at the buffer's tail, as INT 09h does; false when it is full.
bool PutKeyData(Memory& memory, uint16_t data);
// Keys waiting in the buffer.
int KeysWaiting(const Memory& memory);

// INT 09h.
void KeyboardInterrupt(void* machine, platform::Regs& regs);
// INT 18h AH=00h (read, waiting for a key), 01h (sense: BH=1 and the key
// in AX, left in the buffer; BH=0 when none), 02h (the shift state in
// AL), 03h (empty the buffer), 04h (AH: the down bits of key group AL),
// 05h (read without waiting: BH as 01h). False for any other function.
bool KeyboardFunction(Machine& machine, platform::Regs& regs);

}  // namespace pc98
