// The XMODEM, XMODEM-1K and YMODEM receiver: one file per call, in blocks
// of 128 or 1,024 bytes, through the block engine (block_engine.h).
#pragma once

namespace bkr {

struct ResidentImage;

// Receives one file; what HoldBuffer still holds is left to the caller.
void ReceiveXYModem(ResidentImage& im);
// YMODEM's block 0: the file's name, size and time, or the end of a batch.
void TakeHeaderBlock(ResidentImage& im);

}  // namespace bkr
