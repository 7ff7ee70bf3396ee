#include "resident/7_receivers/block_engine.h"

#include <algorithm>
#include <cstring>

#include "resident/1_image/download_status.h"
#include "resident/1_image/resident_image.h"
#include "resident/3_line/line_services.h"
#include "resident/5_files/received_files.h"
#include "resident/7_receivers/file_writes.h"
#include "resident/7_receivers/quickvan.h"
#include "resident/7_receivers/xymodem.h"

namespace bkr {

namespace {

constexpr uint16_t kCrcPolynomial = 0x1021;
constexpr uint8_t kHeaderBlockComplement = 0xFF;

bool TimedOut(uint16_t c) { return c == kTimeoutResult; }

// A block is handed on in pieces of 1,024 bytes: 128-byte blocks gather in
// HoldBuffer first. False if the file could not take the data.
bool StoreBlock(ResidentImage& im) {
    const LineServices& line = *im.Services;
    TransferState& ts = im.Transfer;
    // A header block comes before the first data block or not at all; a
    // block numbered 0 after a wrap past 255 is data.
    ts.ExpectHeaderBlock = false;
    if (ts.BlockSize == kShortBlock) {
        std::memcpy(ts.HoldBuffer + ts.DataCount, ts.DataBuffer, kShortBlock);
        ts.DataCount = static_cast<uint16_t>(ts.DataCount + kShortBlock);
        line.ShowReceivedSize(im, ts.ReceivedPos + ts.DataCount);
        if (ts.DataCount < kLongBlock) return true;
        std::memcpy(ts.DataBuffer, ts.HoldBuffer, kLongBlock);
        ts.DataCount = kLongBlock;
        return AnswerAbort(im, FlushData(im)) == 0;
    }
    if (ts.DataCount != 0) {
        // What is held goes first, so that the file keeps the arrival order;
        // FlushData reads DataBuffer, so the two buffers trade places for it.
        std::swap_ranges(ts.DataBuffer, ts.DataBuffer + kLongBlock, ts.HoldBuffer);
        const int held = AnswerAbort(im, FlushData(im));
        std::swap_ranges(ts.DataBuffer, ts.DataBuffer + kLongBlock, ts.HoldBuffer);
        if (held != 0) return false;
    }
    ts.DataCount = kLongBlock;
    if (AnswerAbort(im, FlushData(im)) != 0) return false;
    line.ShowReceivedSize(im, ts.ReceivedPos);
    return true;
}

// After a header block the sender waits for ACK and then for the handshake
// before its first data block.
void FinishHeaderBlock(ResidentImage& im) {
    const LineServices& line = *im.Services;
    TransferState& ts = im.Transfer;
    DrainLine(im);
    line.SendByte(im, ACK);
    ts.HeaderBlockMode = false;
    line.SendByte(im, ts.Van.HandshakeChar);
}

}  // namespace

void ReceiveBlock(ResidentImage& im) {
    const LineServices& line = *im.Services;
    TransferState& ts = im.Transfer;
    if (line.AbortRequested(im)) {
        NoteEndReason(im, EndReason::Aborted);
        ts.TransferCancelled = true;
        return;
    }
    // The far end has hung up: nobody is left to send the rest.
    if (line.CarrierLost(im)) {
        NoteEndReason(im, EndReason::CarrierLost);
        ts.TransferCancelled = true;
        return;
    }
    ts.BlockRejected = false;
    ReceiveHeaderByte(im);
    if (ts.EndOfFileSeen) return;
    ReceiveBlockNumber(im);
    if (ts.BatchEnd || ts.QvControlHandled || ts.QvFinished) return;
    if (ts.HeaderBlockMode) {
        FinishHeaderBlock(im);
        return;
    }
    ts.BlockIndex = 0;
    ts.BlockCrc = 0;
    ReceiveBlockData(im);
    if (ts.CrcMode) {
        CheckCrc(im);
    } else {
        CheckChecksum(im);
    }
    if (ts.BlockRejected) {
        if (ts.QuickVanMode) QvResynchronise(im);
        return;
    }
    // The ACK goes out before the block is written, so that the sender
    // transmits the next one while the disk works.
    if (!ts.QuickVanMode) line.SendByte(im, ACK);
    if (ts.DuplicateBlock) return;
    if (!StoreBlock(im)) {
        ts.TransferCancelled = true;
        return;
    }
    ++ts.ExpectedBlock;
}

void ReceiveHeaderByte(ResidentImage& im) {
    const LineServices& line = *im.Services;
    TransferState& ts = im.Transfer;
    uint16_t c = line.ReadByteLong(im);
    ts.LastResult = static_cast<int16_t>(c);
    if (TimedOut(c)) {
        RejectBlock(im);
        return;
    }
    switch (c) {
        case EOT:
            ts.EndOfFileSeen = true;
            line.SendByte(im, ACK);
            return;
        case SOH:
            ts.BlockSize = kShortBlock;
            return;
        case STX:
            ts.BlockSize = kLongBlock;
            return;
        case CAN:
            NoteEndReason(im, EndReason::SenderCancelled);
            line.SendByte(im, CAN);
            ts.TransferCancelled = true;
            return;
        case kCrcRequest:
        case NAK:
            // A handshake echoed back at the start: one byte after it is
            // dropped, and once per file a silence is answered with NAK.
            if (ts.ExpectedBlock == 1) {
                c = line.ReadByte(im);
                if (TimedOut(c) && ts.FirstTimeout) {
                    ts.FirstTimeout = false;
                    line.SendByte(im, NAK);
                    c = line.ReadByte(im);
                }
                ts.LastResult = static_cast<int16_t>(c);
            }
            if (ts.BlockSize == 0) ts.BlockSize = kShortBlock;  // no SOH or STX seen yet
            return;
        default:
            RejectBlock(im);
            return;
    }
}

void ReceiveBlockNumber(ResidentImage& im) {
    const LineServices& line = *im.Services;
    TransferState& ts = im.Transfer;
    if (ts.BlockRejected) return;
    ts.DuplicateBlock = false;
    const uint16_t expected = static_cast<uint16_t>(ts.ExpectedBlock) & 0xFF;
    const uint16_t previous = static_cast<uint16_t>(ts.ExpectedBlock - 1) & 0xFF;
    const uint16_t b = line.ReadByte(im);
    ts.LastResult = static_cast<int16_t>(b);

    if (b == 0 && ts.ExpectHeaderBlock && ts.CrcMode) {
        const uint16_t k = line.ReadByte(im);
        ts.LastResult = static_cast<int16_t>(k);
        if (k != kHeaderBlockComplement) {
            RejectBlock(im);  // the sender repeats it, and it is still awaited
            return;
        }
        ts.ExpectHeaderBlock = false;
        TakeHeaderBlock(im);
        return;
    }
    const bool known = b == expected || b == previous;
    if (!known && !(ts.QuickVanMode && b == 0)) {
        RejectBlock(im);
        return;
    }
    const uint16_t k = line.ReadByte(im);
    ts.LastResult = static_cast<int16_t>(k);
    if (known && k == 255 - b) {
        ts.DuplicateBlock = b == previous;
        return;
    }
    if (ts.QuickVanMode && b == 0 && !TimedOut(k) && IsQvControlKind(static_cast<uint8_t>(k))) {
        QvTakeControlPacket(im, static_cast<uint8_t>(k));
        return;
    }
    RejectBlock(im);
}

void ReceiveBlockData(ResidentImage& im) {
    const LineServices& line = *im.Services;
    TransferState& ts = im.Transfer;
    if (ts.BlockRejected) return;
    const uint16_t size = std::min<uint16_t>(ts.BlockSize, kLongBlock);
    bool timed_out = false;
    while (ts.BlockIndex < size) {
        const uint16_t c = line.ReadByteShort(im);
        if (TimedOut(c)) {
            timed_out = true;
            break;
        }
        ts.DataBuffer[ts.BlockIndex++] = static_cast<uint8_t>(c);
        if (ts.CrcMode) UpdateCrc(im, static_cast<uint8_t>(c));
    }
    // Quick Van leaves a short block to its checksum.
    if (timed_out && !ts.QuickVanMode) RejectBlock(im);
}

void CheckChecksum(ResidentImage& im) {
    const LineServices& line = *im.Services;
    TransferState& ts = im.Transfer;
    if (ts.BlockRejected) return;
    if (ts.BlockIndex < ts.BlockSize) {
        RejectBlock(im);  // a short block: what is missing is stale bytes
        return;
    }
    const uint16_t c = line.ReadByte(im);
    ts.LastResult = static_cast<int16_t>(c);
    // The sum covers the whole block, as a sender of 1,024-byte blocks with
    // checksums computes it.
    uint8_t sum = 0;
    for (uint16_t i = 0; i < ts.BlockSize; ++i) sum = static_cast<uint8_t>(sum + ts.DataBuffer[i]);
    if (TimedOut(c) || c != sum) RejectBlock(im);
}

void CheckCrc(ResidentImage& im) {
    const LineServices& line = *im.Services;
    TransferState& ts = im.Transfer;
    if (ts.BlockRejected) return;
    if (ts.BlockIndex < ts.BlockSize) {
        RejectBlock(im);
        return;
    }
    uint16_t c = line.ReadByte(im);
    if (!TimedOut(c)) {
        UpdateCrc(im, static_cast<uint8_t>(c));
        c = line.ReadByte(im);
        if (!TimedOut(c)) UpdateCrc(im, static_cast<uint8_t>(c));
    }
    ts.LastResult = static_cast<int16_t>(c);
    // Fed with its own two CRC bytes, a good block leaves 0.
    if (TimedOut(c) || ts.BlockCrc != 0) RejectBlock(im);
}

void UpdateCrc(ResidentImage& im, uint8_t x) {
    uint16_t crc = im.Transfer.BlockCrc ^ static_cast<uint16_t>(x << 8);
    for (int bit = 0; bit < 8; ++bit) {
        crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ kCrcPolynomial)
                             : static_cast<uint16_t>(crc << 1);
    }
    im.Transfer.BlockCrc = crc;
}

void RejectBlock(ResidentImage& im) {
    const LineServices& line = *im.Services;
    TransferState& ts = im.Transfer;
    DrainLine(im);
    // A repeat of the last block is answered with ACK whatever its state.
    if (ts.DuplicateBlock) return;
    if (ts.QuickVanMode) {
        QvSendNak(im, static_cast<uint16_t>(ts.QvBlockCount + 1));
    } else {
        line.SendByte(im, NAK);
    }
    CountError(im);
    ts.BlockRejected = true;
}

void DrainLine(ResidentImage& im) {
    const LineServices& line = *im.Services;
    while (!TimedOut(line.ReadByteShort(im))) {
    }
}

}  // namespace bkr
