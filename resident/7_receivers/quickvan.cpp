#include "resident/7_receivers/quickvan.h"

#include <cstring>

#include "platform/dos.h"
#include "resident/1_image/download_status.h"
#include "resident/1_image/resident_image.h"
#include "resident/3_line/line_services.h"
#include "resident/4_guards/guards.h"
#include "resident/5_files/date_utils.h"
#include "resident/5_files/file_ending.h"
#include "resident/5_files/file_names.h"
#include "resident/5_files/file_utils.h"
#include "resident/5_files/received_files.h"
#include "resident/7_receivers/block_engine.h"
#include "resident/7_receivers/file_writes.h"

namespace bkr {

namespace {

constexpr char kQuickVanLabel[] = "Quick Van        ";
constexpr char kNameBlanks[] = "             ";
constexpr uint8_t kDefaultVanLimit = 18;
constexpr uint8_t kLowestVanLimit = 8;
constexpr uint8_t kHighestVanLimit = 30;

// Positions in a control packet's body, counted from the byte after the
// kind byte.
constexpr int kProposalTens = 2;
constexpr int kProposalUnits = 3;
constexpr int kInfoNameStart = 2;
constexpr int kInfoNameLimit = 18;
constexpr int kDateDigits = 8;
constexpr int kTimeDigits = 6;

// A body byte; what did not arrive reads as 0.
uint8_t At(const TransferState& ts, int i) { return i < ts.Blocks.BlockIndex ? ts.Data.DataBuffer[i] : 0; }

bool IsDigit(uint8_t b) { return b >= '0' && b <= '9'; }

// `count` bytes from `from`: all zero (false, `zero` set), all digits
// (true), or neither (false).
bool AllDigits(const TransferState& ts, int from, int count, bool& zero) {
    bool digits = true;
    zero = true;
    for (int i = from; i < from + count; ++i) {
        if (At(ts, i) != 0) zero = false;
        if (!IsDigit(At(ts, i))) digits = false;
    }
    return digits;
}

uint16_t Number(const TransferState& ts, int from, int count) {
    uint16_t n = 0;
    for (int i = from; i < from + count; ++i) n = static_cast<uint16_t>(n * 10 + (At(ts, i) - '0'));
    return n;
}

// Date and time from the packet into QvDateTime; false if they are not
// valid, including values that the packed DOS form cannot hold.
bool TakeDateTime(TransferState& ts, int at) {
    uint16_t* dt = ts.Qv.QvDateTime;
    bool zero = false;
    if (AllDigits(ts, at, kDateDigits, zero)) {
        dt[0] = Number(ts, at, 4);
        dt[1] = Number(ts, at + 4, 2);
        dt[2] = Number(ts, at + 6, 2);
    } else if (zero) {
        const platform::DosDate today = platform::DosGetDate();
        dt[0] = today.year;
        dt[1] = today.month;
        dt[2] = today.day;
    } else {
        return false;
    }
    const int time_at = at + kDateDigits;
    if (AllDigits(ts, time_at, kTimeDigits, zero)) {
        dt[3] = Number(ts, time_at, 2);
        dt[4] = Number(ts, time_at + 2, 2);
        dt[5] = Number(ts, time_at + 4, 2);
    } else if (zero) {
        // A date without a time is midnight of that date.
        platform::DosTime now{};
        if (dt[0] == 0) now = platform::DosGetTime();
        dt[3] = now.hour;
        dt[4] = now.minute;
        dt[5] = now.second;
    } else {
        return false;
    }
    if (At(ts, time_at + kTimeDigits) != 0) return false;
    return dt[0] >= 1980 && dt[0] <= 2107 && dt[1] >= 1 && dt[1] <= 12 && dt[2] >= 1 &&
           dt[2] <= 31 && dt[3] <= 23 && dt[4] <= 59 && dt[5] <= 59;
}

// Data of an earlier file-information packet's file still in memory go to
// that file before a new one is taken.
void WriteOutPending(ResidentImage& im) {
    TransferState& ts = im.Transfer;
    if (ts.Data.DataCount != 0) {
        std::memcpy(ts.Data.DataBuffer, ts.Data.HoldBuffer, ts.Data.DataCount);
        AnswerAbort(im, FlushData(im));
        ts.Data.DataCount = 0;
    }
    if (ts.Data.WriteFill != 0) AnswerAbort(im, FinishFile(im));
    ts.Data.WriteFill = 0;
    ts.Data.FlushRequest = false;
}

void TakeParameter(ResidentImage& im) {
    TransferState& ts = im.Transfer;
    ts.Blocks.BlockIndex = 0;
    ReceiveBlockData(im);
    DrainLine(im);
    auto v = static_cast<uint8_t>((At(ts, kProposalTens) - '0') * 10 + (At(ts, kProposalUnits) - '0'));
    uint8_t& limit = ts.Request.Van.VanLimit;
    if (limit > kHighestVanLimit || limit < kLowestVanLimit) limit = kDefaultVanLimit;
    if (v > limit) v = limit;
    QvSendParameter(im, v);
    ts.Qv.QvControlHandled = true;
}

void TakeEndPacket(ResidentImage& im) {
    const LineServices& line = *im.Services;
    TransferState& ts = im.Transfer;
    DrainLine(im);
    QvSendEnd(im, ts.Qv.QvBlockCount);
    for (;;) {
        const uint16_t c = line.ReadByte(im);
        if (c == EOT || c == kTimeoutResult) break;
    }
    line.SendByte(im, ACK);
    // The last block's fill is not the host's data. The size came in a
    // packet whose check nothing verifies, so it is trusted only where it
    // agrees with the data: inside the last block. Otherwise every byte
    // received stays.
    const int32_t received = ts.File.ReceivedPos + ts.Data.DataCount;
    if (ts.File.FileSize > received - kShortBlock && ts.File.FileSize <= received) DropBeyond(im, ts.File.FileSize);
    ts.Qv.QvFinished = true;
    ts.Blocks.EndOfFileSeen = true;
}

}  // namespace

void ReceiveQuickVan(ResidentImage& im) {
    const LineServices& line = *im.Services;
    TransferState& ts = im.Transfer;
    PString label;
    label.Assign(kQuickVanLabel);
    line.ShowFileName(im, label);
    line.SendByte(im, NAK);
    ts.File.StartTime = SecondsOfDay();
    ts.File.FileTime = CurrentDosDateTime();
    ts.Blocks.QuickVanMode = true;
    ts.Qv.QvControlHandled = false;
    ts.Blocks.BlockSize = kShortBlock;
    ts.File.FileSize = 0;
    do {
        ts.Blocks.BlockIndex = 0;
        ts.Qv.QvRejected = false;
        ReceiveBlock(im);
        if (ts.Qv.QvFinished) return;
        if (!ts.Qv.QvRejected && !ts.Qv.QvControlHandled) {
            // DuplicateBlock is fresh only in a cycle that read a block
            // number: not after an EOT, nor after an abort at its start.
            const bool repeat = ts.Blocks.DuplicateBlock && !ts.Blocks.EndOfFileSeen && !ts.Blocks.TransferCancelled;
            if (repeat) {
                // The previous block again: its own A packet, and the count
                // stays in step with ExpectedBlock.
                QvSendAck(im, static_cast<uint16_t>(ts.Qv.QvBlockCount - 1));
            } else {
                QvSendAck(im, ts.Qv.QvBlockCount);
                ++ts.Qv.QvBlockCount;
            }
            ts.Blocks.EndOfFileSeen = false;
        }
        ts.Qv.QvControlHandled = false;
        // Rejections never end the transfer, so a host that has hung up
        // would be asked again for ever. A rejected cycle has drained the
        // line: without a carrier nothing of the host's is left to come.
        if (ts.Qv.QvRejected && !line.CarrierPresent(im)) {
            NoteEndReason(*im.Status, EndReason::CarrierLost);
            ts.Blocks.TransferCancelled = true;
        }
    } while (!ts.Blocks.EndOfFileSeen && !ts.Blocks.TransferCancelled);
    ts.File.FileSize = ts.File.ReceivedPos;
    ComputeRate(im);
    if (ts.Blocks.TransferCancelled) line.SendByte(im, CAN);
}

void QvTakeControlPacket(ResidentImage& im, uint8_t kind) {
    TransferState& ts = im.Transfer;
    switch (kind) {
        case kQvParameterPacket:
            TakeParameter(im);
            return;
        case kQvFileInfoPacket:
            ts.Blocks.BlockIndex = 0;
            ReceiveBlockData(im);
            QvTakeFileInfo(im);
            ts.Qv.QvControlHandled = true;
            return;
        case kQvEndPacket:
            TakeEndPacket(im);
            return;
        default:
            RejectBlock(im);
            return;
    }
}

void QvResynchronise(ResidentImage& im) {
    TransferState& ts = im.Transfer;
    ts.Blocks.ExpectedBlock = static_cast<int16_t>(ts.Qv.QvBlockCount + 1);
    ts.Qv.QvRejected = true;
}

void QvTakeFileInfo(ResidentImage& im) {
    const LineServices& line = *im.Services;
    TransferState& ts = im.Transfer;
    // The packet is read before anything of an earlier file is written
    // out: that goes through DataBuffer, where the packet's body is.
    PString name;
    int i = kInfoNameStart;
    while (i < kInfoNameStart + kInfoNameLimit && At(ts, i) != 0) name.Append(At(ts, i++));
    ++i;  // the zero byte, or the byte after 18 of the name
    // No drive and no directory: the file lands in the download folder.
    StripDirectories(name);
    uint32_t size = 0;
    while (IsDigit(At(ts, i))) size = size * 10 + static_cast<uint32_t>(At(ts, i++) - '0');
    ++i;
    const uint16_t* dt = ts.Qv.QvDateTime;
    const int32_t time = TakeDateTime(ts, i) ? PackDosDateTime(dt[0], dt[1], dt[2], dt[3], dt[4], dt[5])
                                             : CurrentDosDateTime();
    WriteOutPending(im);
    ts.File.FileName = name;
    ts.File.FileSize = static_cast<int32_t>(size);
    if (ts.File.FileSize < 0) ts.File.FileSize = 0;
    ts.File.FileTime = time;

    ts.Qv.QvBlockCount = 0;
    if (PrepareOutputFile(im) != kReceiveFile) {
        line.SendByte(im, CAN);
        ts.Qv.QvRefused = true;
        ts.Qv.QvFinished = true;
        return;
    }
    line.ShowReceivedSize(im, 0);
    ts.File.Rate = 0;
    // The host resumes at the whole blocks already in the file; a partial
    // last block is received again. The position packet counts in 16
    // bits: a file too long for it is received from its start.
    int32_t blocks = ts.File.ResumeOffset / kShortBlock;
    if (blocks > 0xFFFF) {
        blocks = 0;
        ts.File.ResumeOffset = 0;
    }
    ts.Qv.QvBlockCount = static_cast<uint16_t>(blocks);
    ts.File.ReceivedPos = blocks * kShortBlock;
    ts.Data.WritePos = blocks * kShortBlock;
    NoteResumedAt(*im.Status, ts.File.ReceivedPos);
    line.ShowReceivedSize(im, ts.File.ReceivedPos);
    ts.File.DisplayName = ts.File.FileName;
    ts.File.DisplayName.Append(kNameBlanks);
    line.ShowFileName(im, ts.File.DisplayName);
    line.ShowFileSize(im, ts.File.FileSize);

    const PString full = FullName(im, ts.File.FileName);
    ResetCriticalErrorCount(im);
    if (!OpenFile(ts.File.OutFile, full) && !CreateFile(ts.File.OutFile, full)) {
        line.SendByte(im, CAN);
        return;
    }
    ResetCriticalErrorCount(im);
    CloseFile(ts.File.OutFile);
    ResetCriticalErrorCount(im);
    DrainLine(im);
    QvSendPosition(im, ts.Qv.QvBlockCount);
    ts.Qv.QvBlockCount = 0;
}

}  // namespace bkr
