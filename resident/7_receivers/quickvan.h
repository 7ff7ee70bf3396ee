// The Quick Van receiver: the block engine in its Quick Van mode, the
// host's control packets (parameter, file information, end) and the
// receiver's short packets, each STX, a letter, ..., a check byte, CR.
#pragma once

#include <cstdint>

namespace bkr {

struct ResidentImage;

// Kind bytes that follow a block number 0x00 in a control packet.
inline constexpr uint8_t kQvParameterPacket = 0x30;
inline constexpr uint8_t kQvFileInfoPacket = 0x31;
inline constexpr uint8_t kQvEndPacket = 0x32;

void ReceiveQuickVan(ResidentImage& im);

// The engine's Quick Van points.
inline bool IsQvControlKind(uint8_t kind) {
    return kind >= kQvParameterPacket && kind <= kQvEndPacket;
}
void QvTakeControlPacket(ResidentImage& im, uint8_t kind);
// After a rejection the block named by the N packet is the one expected.
void QvResynchronise(ResidentImage& im);
// The file-information packet in DataBuffer: name, size, date and time,
// the output file and the resume point.
void QvTakeFileInfo(ResidentImage& im);

// The receiver's packets (quickvan_packets.cpp).
void QvSendAck(ResidentImage& im, uint16_t value);
void QvSendNak(ResidentImage& im, uint16_t value);
void QvSendPosition(ResidentImage& im, uint16_t value);
void QvSendParameter(ResidentImage& im, uint16_t value);
void QvSendEnd(ResidentImage& im, uint16_t value);

}  // namespace bkr
