// The Quick Van receiver: the block engine in its Quick Van mode, the
// host's control packets (parameter, file information, end) and the
// receiver's short packets, each STX, a letter, ..., a check byte, CR.
#pragma once

#include <cstdint>

#include "resident/7_receivers/receiver.h"

namespace bkr {

// Kind bytes that follow a block number 0x00 in a control packet.
inline constexpr uint8_t kQvParameterPacket = 0x30;
inline constexpr uint8_t kQvFileInfoPacket = 0x31;
inline constexpr uint8_t kQvEndPacket = 0x32;

void ReceiveQuickVan(const Receiver& rx);

// The engine's Quick Van points.
inline bool IsQvControlKind(uint8_t kind) {
    return kind >= kQvParameterPacket && kind <= kQvEndPacket;
}
void QvTakeControlPacket(const Receiver& rx, uint8_t kind);
// After a rejection the block named by the N packet is the one expected.
void QvResynchronise(const Receiver& rx);
// The file-information packet in DataBuffer: name, size, date and time,
// the output file and the resume point.
void QvTakeFileInfo(const Receiver& rx);

// The receiver's packets (quickvan_packets.cpp).
void QvSendAck(const Receiver& rx, uint16_t value);
void QvSendNak(const Receiver& rx, uint16_t value);
void QvSendPosition(const Receiver& rx, uint16_t value);
void QvSendParameter(const Receiver& rx, uint16_t value);
void QvSendEnd(const Receiver& rx, uint16_t value);

}  // namespace bkr
