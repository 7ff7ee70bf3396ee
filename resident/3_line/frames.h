// The ZModem frame layer, receiving side: hex headers out; hex and binary
// CRC-16 headers and data subpackets in, with ZDLE decoding; the cancel
// sequence and the closing ZFIN exchange. No state survives a call.
#pragma once

#include <cstdint>

#include "resident/3_line/line_engine.h"

namespace bkr {

void SendHexByte(const LineEngine& e, uint8_t b);
void SendHexHeader(const LineEngine& e, uint16_t type, const uint8_t* header);
void SendCancel(const LineEngine& e);
// True (and the cancel sequence sent) when the user asked to abort.
bool CheckAbort(const LineEngine& e);
uint16_t ReadHeaderByte(const LineEngine& e);
uint16_t ReadEscapedByte(const LineEngine& e);
uint16_t ReadHexPair(const LineEngine& e);
uint16_t ReadBinaryHeader(const LineEngine& e, uint8_t* header);
uint16_t ReadHexHeader(const LineEngine& e, uint8_t* header);
uint16_t ReceiveHeader(const LineEngine& e, uint8_t* header);
uint16_t ReceiveData(const LineEngine& e, uint8_t* buffer);
void StoreHeader(const LineEngine& e, int32_t position);
void SendFinish(const LineEngine& e);

}  // namespace bkr
