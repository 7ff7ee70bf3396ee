// The ZModem frame layer, receiving side: hex headers out; hex and binary
// CRC-16 headers and data subpackets in, with ZDLE decoding; the cancel
// sequence and the closing ZFIN exchange. No state survives a call.
#pragma once

#include <cstdint>

namespace bkr {

struct ResidentImage;

void SendHexByte(ResidentImage& im, uint8_t b);
void SendHexHeader(ResidentImage& im, uint16_t type, const uint8_t* header);
void SendCancel(ResidentImage& im);
// True (and the cancel sequence sent) when the user asked to abort.
bool CheckAbort(ResidentImage& im);
uint16_t ReadHeaderByte(ResidentImage& im);
uint16_t ReadEscapedByte(ResidentImage& im);
uint16_t ReadHexPair(ResidentImage& im);
uint16_t ReadBinaryHeader(ResidentImage& im, uint8_t* header);
uint16_t ReadHexHeader(ResidentImage& im, uint8_t* header);
uint16_t ReceiveHeader(ResidentImage& im, uint8_t* header);
uint16_t ReceiveData(ResidentImage& im, uint8_t* buffer);
void StoreHeader(ResidentImage& im, int32_t position);
void SendFinish(ResidentImage& im);

}  // namespace bkr
