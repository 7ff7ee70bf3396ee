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
    ts.Blocks.ExpectHeaderBlock = false;
    if (ts.Blocks.BlockSize == kShortBlock) {
        std::memcpy(ts.Data.HoldBuffer + ts.Data.DataCount, ts.Data.DataBuffer, kShortBlock);
        ts.Data.DataCount = static_cast<uint16_t>(ts.Data.DataCount + kShortBlock);
        line.ShowReceivedSize(im, ts.File.ReceivedPos + ts.Data.DataCount);
        if (ts.Data.DataCount < kLongBlock) return true;
        std::memcpy(ts.Data.DataBuffer, ts.Data.HoldBuffer, kLongBlock);
        ts.Data.DataCount = kLongBlock;
        return AnswerAbort(im, FlushData(im)) == 0;
    }
    if (ts.Data.DataCount != 0) {
        // What is held goes first, so that the file keeps the arrival order;
        // FlushData reads DataBuffer, so the two buffers trade places for it.
        std::swap_ranges(ts.Data.DataBuffer, ts.Data.DataBuffer + kLongBlock, ts.Data.HoldBuffer);
        const int held = AnswerAbort(im, FlushData(im));
        std::swap_ranges(ts.Data.DataBuffer, ts.Data.DataBuffer + kLongBlock, ts.Data.HoldBuffer);
        if (held != 0) return false;
    }
    ts.Data.DataCount = kLongBlock;
    if (AnswerAbort(im, FlushData(im)) != 0) return false;
    line.ShowReceivedSize(im, ts.File.ReceivedPos);
    return true;
}

// After a header block the sender waits for ACK and then for the handshake
// before its first data block.
void FinishHeaderBlock(ResidentImage& im) {
    const LineServices& line = *im.Services;
    TransferState& ts = im.Transfer;
    DrainLine(im);
    line.SendByte(im, ACK);
    ts.Blocks.HeaderBlockMode = false;
    line.SendByte(im, ts.Request.Van.HandshakeChar);
}

}  // namespace

void ReceiveBlock(ResidentImage& im) {
    const LineServices& line = *im.Services;
    TransferState& ts = im.Transfer;
    if (line.AbortRequested(im)) {
        NoteEndReason(*im.Status, EndReason::Aborted);
        ts.Blocks.TransferCancelled = true;
        return;
    }
    // The far end has hung up: nobody is left to send the rest.
    if (line.CarrierLost(im)) {
        NoteEndReason(*im.Status, EndReason::CarrierLost);
        ts.Blocks.TransferCancelled = true;
        return;
    }
    ts.Blocks.BlockRejected = false;
    ReceiveHeaderByte(im);
    if (ts.Blocks.EndOfFileSeen) return;
    ReceiveBlockNumber(im);
    if (ts.Blocks.BatchEnd || ts.Qv.QvControlHandled || ts.Qv.QvFinished) return;
    if (ts.Blocks.HeaderBlockMode) {
        FinishHeaderBlock(im);
        return;
    }
    ts.Blocks.BlockIndex = 0;
    ts.Blocks.BlockCrc = 0;
    ReceiveBlockData(im);
    if (ts.Blocks.CrcMode) {
        CheckCrc(im);
    } else {
        CheckChecksum(im);
    }
    if (ts.Blocks.BlockRejected) {
        if (ts.Blocks.QuickVanMode) QvResynchronise(im);
        return;
    }
    // The ACK goes out before the block is written, so that the sender
    // transmits the next one while the disk works.
    if (!ts.Blocks.QuickVanMode) line.SendByte(im, ACK);
    if (ts.Blocks.DuplicateBlock) return;
    if (!StoreBlock(im)) {
        ts.Blocks.TransferCancelled = true;
        return;
    }
    ++ts.Blocks.ExpectedBlock;
}

void ReceiveHeaderByte(ResidentImage& im) {
    const LineServices& line = *im.Services;
    TransferState& ts = im.Transfer;
    uint16_t c = line.ReadByteLong(im);
    ts.Blocks.LastResult = static_cast<int16_t>(c);
    if (TimedOut(c)) {
        RejectBlock(im);
        return;
    }
    switch (c) {
        case EOT:
            ts.Blocks.EndOfFileSeen = true;
            line.SendByte(im, ACK);
            return;
        case SOH:
            ts.Blocks.BlockSize = kShortBlock;
            return;
        case STX:
            ts.Blocks.BlockSize = kLongBlock;
            return;
        case CAN:
            NoteEndReason(*im.Status, EndReason::SenderCancelled);
            line.SendByte(im, CAN);
            ts.Blocks.TransferCancelled = true;
            return;
        case kCrcRequest:
        case NAK:
            // A handshake echoed back at the start: one byte after it is
            // dropped, and once per file a silence is answered with NAK.
            if (ts.Blocks.ExpectedBlock == 1) {
                c = line.ReadByte(im);
                if (TimedOut(c) && ts.Blocks.FirstTimeout) {
                    ts.Blocks.FirstTimeout = false;
                    line.SendByte(im, NAK);
                    c = line.ReadByte(im);
                }
                ts.Blocks.LastResult = static_cast<int16_t>(c);
            }
            if (ts.Blocks.BlockSize == 0) ts.Blocks.BlockSize = kShortBlock;  // no SOH or STX seen yet
            return;
        default:
            RejectBlock(im);
            return;
    }
}

void ReceiveBlockNumber(ResidentImage& im) {
    const LineServices& line = *im.Services;
    TransferState& ts = im.Transfer;
    if (ts.Blocks.BlockRejected) return;
    ts.Blocks.DuplicateBlock = false;
    const uint16_t expected = static_cast<uint16_t>(ts.Blocks.ExpectedBlock) & 0xFF;
    const uint16_t previous = static_cast<uint16_t>(ts.Blocks.ExpectedBlock - 1) & 0xFF;
    const uint16_t b = line.ReadByte(im);
    ts.Blocks.LastResult = static_cast<int16_t>(b);

    if (b == 0 && ts.Blocks.ExpectHeaderBlock && ts.Blocks.CrcMode) {
        const uint16_t k = line.ReadByte(im);
        ts.Blocks.LastResult = static_cast<int16_t>(k);
        if (k != kHeaderBlockComplement) {
            RejectBlock(im);  // the sender repeats it, and it is still awaited
            return;
        }
        ts.Blocks.ExpectHeaderBlock = false;
        TakeHeaderBlock(im);
        return;
    }
    const bool known = b == expected || b == previous;
    if (!known && !(ts.Blocks.QuickVanMode && b == 0)) {
        RejectBlock(im);
        return;
    }
    const uint16_t k = line.ReadByte(im);
    ts.Blocks.LastResult = static_cast<int16_t>(k);
    if (known && k == 255 - b) {
        ts.Blocks.DuplicateBlock = b == previous;
        return;
    }
    if (ts.Blocks.QuickVanMode && b == 0 && !TimedOut(k) && IsQvControlKind(static_cast<uint8_t>(k))) {
        QvTakeControlPacket(im, static_cast<uint8_t>(k));
        return;
    }
    RejectBlock(im);
}

void ReceiveBlockData(ResidentImage& im) {
    const LineServices& line = *im.Services;
    TransferState& ts = im.Transfer;
    if (ts.Blocks.BlockRejected) return;
    const uint16_t size = std::min<uint16_t>(ts.Blocks.BlockSize, kLongBlock);
    bool timed_out = false;
    while (ts.Blocks.BlockIndex < size) {
        const uint16_t c = line.ReadByteShort(im);
        if (TimedOut(c)) {
            timed_out = true;
            break;
        }
        ts.Data.DataBuffer[ts.Blocks.BlockIndex++] = static_cast<uint8_t>(c);
        if (ts.Blocks.CrcMode) UpdateCrc(im, static_cast<uint8_t>(c));
    }
    // Quick Van leaves a short block to its checksum.
    if (timed_out && !ts.Blocks.QuickVanMode) RejectBlock(im);
}

void CheckChecksum(ResidentImage& im) {
    const LineServices& line = *im.Services;
    TransferState& ts = im.Transfer;
    if (ts.Blocks.BlockRejected) return;
    if (ts.Blocks.BlockIndex < ts.Blocks.BlockSize) {
        RejectBlock(im);  // a short block: what is missing is stale bytes
        return;
    }
    const uint16_t c = line.ReadByte(im);
    ts.Blocks.LastResult = static_cast<int16_t>(c);
    // The sum covers the whole block, as a sender of 1,024-byte blocks with
    // checksums computes it.
    uint8_t sum = 0;
    for (uint16_t i = 0; i < ts.Blocks.BlockSize; ++i) sum = static_cast<uint8_t>(sum + ts.Data.DataBuffer[i]);
    if (TimedOut(c) || c != sum) RejectBlock(im);
}

void CheckCrc(ResidentImage& im) {
    const LineServices& line = *im.Services;
    TransferState& ts = im.Transfer;
    if (ts.Blocks.BlockRejected) return;
    if (ts.Blocks.BlockIndex < ts.Blocks.BlockSize) {
        RejectBlock(im);
        return;
    }
    uint16_t c = line.ReadByte(im);
    if (!TimedOut(c)) {
        UpdateCrc(im, static_cast<uint8_t>(c));
        c = line.ReadByte(im);
        if (!TimedOut(c)) UpdateCrc(im, static_cast<uint8_t>(c));
    }
    ts.Blocks.LastResult = static_cast<int16_t>(c);
    // Fed with its own two CRC bytes, a good block leaves 0.
    if (TimedOut(c) || ts.Blocks.BlockCrc != 0) RejectBlock(im);
}

void UpdateCrc(ResidentImage& im, uint8_t x) {
    uint16_t crc = im.Transfer.Blocks.BlockCrc ^ static_cast<uint16_t>(x << 8);
    for (int bit = 0; bit < 8; ++bit) {
        crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ kCrcPolynomial)
                             : static_cast<uint16_t>(crc << 1);
    }
    im.Transfer.Blocks.BlockCrc = crc;
}

void RejectBlock(ResidentImage& im) {
    const LineServices& line = *im.Services;
    TransferState& ts = im.Transfer;
    DrainLine(im);
    // A repeat of the last block is answered with ACK whatever its state.
    if (ts.Blocks.DuplicateBlock) return;
    if (ts.Blocks.QuickVanMode) {
        QvSendNak(im, static_cast<uint16_t>(ts.Qv.QvBlockCount + 1));
    } else {
        line.SendByte(im, NAK);
    }
    CountError(*im.Status, im.Transfer.File);
    ts.Blocks.BlockRejected = true;
}

void DrainLine(ResidentImage& im) {
    const LineServices& line = *im.Services;
    while (!TimedOut(line.ReadByteShort(im))) {
    }
}

}  // namespace bkr
