#include "protocols/xymodem.h"

#include "kernel/resident_image.h"

namespace bkr {

// Stand-in until the block engine is built: the file ends at once.
void ReceiveXYModem(ResidentImage& im) { im.Transfer.TransferCancelled = true; }

}  // namespace bkr
