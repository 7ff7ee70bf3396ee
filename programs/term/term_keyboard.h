// TERM's keyboard: the keys the keyboard BIOS keeps in its buffer, read
// through INT 18h, and the bytes each one sends to the host: its
// character; for the arrow keys, which have none, the cursor sequences of
// the ANSI terminals hosts expect (ESC [ A to D); for DEL, DEL (7Fh).
#pragma once

#include <cstdint>

namespace programs {

struct Key {
    uint8_t scan = 0;
    uint8_t character = 0;
};

// INT 18h AH=01h: whether a key waits in the buffer.
bool KeyWaiting();
// INT 18h AH=00h: the next key, waiting for one.
Key ReadKey();

// The bytes `key` sends, at most kMaxKeyBytes into `out`; how many.
inline constexpr int kMaxKeyBytes = 3;
int KeyBytes(Key key, uint8_t* out);

}  // namespace programs
