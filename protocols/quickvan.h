// The Quick Van receiver: the block engine in its Quick Van mode, and the
// receiver's packets.
#pragma once

#include <cstdint>

namespace bkr {

struct ResidentImage;

void ReceiveQuickVan(ResidentImage& im);
void QvSendNak(ResidentImage& im, uint16_t value);

}  // namespace bkr
