// The XMODEM, XMODEM-1K and YMODEM receiver: one file per call, in blocks
// of 128 or 1,024 bytes. Its block engine also carries Quick Van.
#pragma once

namespace bkr {

struct ResidentImage;

void ReceiveXYModem(ResidentImage& im);

}  // namespace bkr
