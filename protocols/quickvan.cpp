#include "protocols/quickvan.h"

#include "kernel/resident_image.h"

namespace bkr {

// Stand-ins until the Quick Van receiver is built.
void ReceiveQuickVan(ResidentImage& im) { im.Transfer.TransferCancelled = true; }
void QvSendNak(ResidentImage&, uint16_t) {}

}  // namespace bkr
