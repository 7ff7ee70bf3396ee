// The XMODEM, XMODEM-1K and YMODEM receiver: one file per call, in blocks
// of 128 or 1,024 bytes, through the block engine (block_engine.h).
#pragma once

#include "resident/7_receivers/receiver.h"

namespace bkr {

// Receives one file; what HoldBuffer still holds is left to the caller.
void ReceiveXYModem(const Receiver& rx);
// YMODEM's block 0: the file's name, size and time, or the end of a batch.
void TakeHeaderBlock(const Receiver& rx);

}  // namespace bkr
