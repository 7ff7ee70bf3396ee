#include "resident/8_program/dispatcher.h"

#include <cstring>

#include "resident/1_image/line_codes.h"
#include "resident/1_image/resident_image.h"
#include "resident/3_line/line_services.h"
#include "resident/5_files/file_names.h"
#include "resident/5_files/file_utils.h"
#include "resident/5_files/received_files.h"
#include "resident/6_log/download_log.h"
#include "resident/7_receivers/file_writes.h"
#include "resident/7_receivers/quickvan.h"
#include "resident/7_receivers/xymodem.h"
#include "resident/7_receivers/zmodem_receiver.h"

namespace bkr {

namespace {

constexpr uint8_t NAK = 0x15;
constexpr uint8_t kCrcHandshake = 'C';

void ResetForDownload(TransferState& ts) {
    ts.QvControlHandled = false;
    ts.FileTime = 0;
    ts.FileName.Assign(kScratchFileName);
    ts.FileSize = 0;
    ts.CrcMode = false;
    ts.QvFinished = false;
    ts.QvRejected = false;
    ts.QvRefused = false;
    ts.BatchEnd = false;
    ts.FirstTimeout = true;
    ts.BlockIndex = 0;
    ts.ErrorCount = 0;
    ts.ExpectedBlock = 1;
    ts.BlockRejected = false;
    ts.EndOfFileSeen = false;
    ts.DuplicateBlock = false;
    ts.TransferCancelled = false;
    ts.QuickVanMode = false;
    ts.HeaderBlockMode = false;
    ts.HeaderBlockTaken = false;
    ts.ScratchTaken = false;
    ts.WriteFill = 0;
    ts.WritePos = 0;
    ts.FlushRequest = false;
    ts.DataCount = 0;
    ts.ReceivedPos = 0;
    ts.ResumeOffset = 0;
    ts.BlockCrc = 0;
    ts.ExpectHeaderBlock = true;
    ts.QvBlockCount = 0;
    ts.WrittenCount = 0;
    ts.WrittenOverflow = false;
}

void ResetForBatchFile(TransferState& ts) {
    ts.FileTime = 0;
    ts.FileName.Assign(kScratchFileName);
    ts.FileSize = 0;
    ts.TransferCancelled = false;
    ts.FirstTimeout = true;
    ts.BlockIndex = 0;
    ts.ErrorCount = 0;
    ts.ExpectHeaderBlock = true;
    ts.ExpectedBlock = 1;
    ts.BlockRejected = false;
    ts.EndOfFileSeen = false;
    ts.DuplicateBlock = false;
    ts.HeaderBlockMode = false;
    ts.HeaderBlockTaken = false;
    ts.DataCount = 0;
    ts.WriteFill = 0;
    ts.WritePos = 0;
    ts.FlushRequest = false;
    ts.ReceivedPos = 0;
    ts.ResumeOffset = 0;
    ts.BlockCrc = 0;
}

// What HoldBuffer still holds goes to the file, and then what the write
// buffer holds (WriteOutForLog would write it, but could not tell a
// failure). False if any of it could not be written. The size logged is
// what the file then holds.
bool WriteHeldData(ResidentImage& im) {
    TransferState& ts = im.Transfer;
    bool written = true;
    if (ts.DataCount != 0) {
        std::memcpy(ts.DataBuffer, ts.HoldBuffer, ts.DataCount);
        written = AnswerAbort(im, FlushData(im)) == 0;
        ts.DataCount = 0;
    }
    if (ts.WriteFill != 0) {
        // After an abort the write, and the answer it gets, come with the
        // file's log line (WriteOutForLog); scratch data that no header
        // block named get neither.
        written = written && !im.Services->AbortRequested(im) && AnswerAbort(im, FinishFile(im)) == 0;
    }
    ts.FileSize = ts.ReceivedPos;
    return written;
}

// An X/YMODEM or Quick Van file ended well: its end was seen and nothing
// cancelled it.
bool SingleFileCompleted(const TransferState& ts) {
    if (ts.QuickVanMode) return ts.QvFinished && !ts.QvRefused && !ts.TransferCancelled;
    return ts.EndOfFileSeen && !ts.TransferCancelled;
}

void ReceiveZModem(ResidentImage& im) {
    const LineServices& line = *im.Services;
    TransferState& ts = im.Transfer;
    const int r = AwaitFileHeader(im);
    line.ShowFrameName(im, static_cast<uint16_t>(r));
    if (r == kBatchEnded) {
        // The sender had nothing to send; answering its ZFIN lets it end
        // cleanly instead of timing out.
        line.SendFinish(im);
        ts.Outcome = DownloadOutcome::Nothing;
        return;
    }
    if (r == kGotFile) {
        const int b = ReceiveBatch(im);
        if (b == 0) {
            ts.Outcome = DownloadOutcome::Completed;
            return;
        }
    }
    line.SendCancel(im);
    ts.Outcome = DownloadOutcome::Failed;
}

void ReceiveYModemBatch(ResidentImage& im) {
    TransferState& ts = im.Transfer;
    bool any = false;
    bool failed = false;
    for (;;) {
        ResetForBatchFile(ts);
        ReceiveXYModem(im);
        const bool written = WriteHeldData(im);
        if (!ts.HeaderBlockTaken) {
            // No header block named a file: the scratch data go, unless a
            // file of the batch took that name.
            PString scratch;
            scratch.Assign(kScratchFileName);
            if (!ts.ScratchTaken) EraseFile(FullName(im, scratch));
            if (!ts.BatchEnd) failed = true;
            break;
        }
        if (ts.FileName == std::string_view(kScratchFileName)) ts.ScratchTaken = true;
        WriteOutForLog(im);
        WriteLogLine(im);
        any = true;
        if (!SingleFileCompleted(ts) || !written) failed = true;
        if (ts.TransferCancelled || ts.BatchEnd) break;
    }
    ts.Outcome = failed ? DownloadOutcome::Failed
                        : (any ? DownloadOutcome::Completed : DownloadOutcome::Nothing);
}

}  // namespace

void DispatchDownload(ResidentImage& im) {
    TransferState& ts = im.Transfer;
    EndWithBackslash(ts.DownloadPath);
    ts.DownloadFolder = ts.DownloadPath;
    ResetForDownload(ts);
    ts.Outcome = DownloadOutcome::None;

    switch (ts.ProtocolCode) {
        case 'Z':
            ts.ReplyFrameType = ZRINIT;
            ReceiveZModem(im);
            return;
        case 'T':
            ts.CrcMode = true;
            ts.Van.HandshakeChar = kCrcHandshake;
            ReceiveYModemBatch(im);
            return;
        case 'Y':
            ts.CrcMode = true;
            ts.Van.HandshakeChar = kCrcHandshake;
            ReceiveXYModem(im);
            break;
        case 'K':
            ts.CrcMode = true;
            ts.ExpectHeaderBlock = false;
            ts.FileName = ts.RequestedName;
            ts.Van.HandshakeChar = kCrcHandshake;
            ReceiveXYModem(im);
            break;
        case 'X':
            ts.FileName = ts.RequestedName;
            ts.ExpectHeaderBlock = false;
            ts.Van.HandshakeChar = NAK;
            ReceiveXYModem(im);
            break;
        case 'V':
            ts.Van.HandshakeChar = NAK;
            ts.ExpectHeaderBlock = false;
            ReceiveQuickVan(im);
            if (ts.QvFinished) {
                ts.FileSize = ts.ReceivedPos;
                ComputeRate(im);
            }
            break;
        default:
            ts.Outcome = DownloadOutcome::Failed;
            return;
    }
    // The end of a single-file download.
    const bool written = WriteHeldData(im);
    WriteOutForLog(im);
    WriteLogLine(im);
    ts.Outcome = SingleFileCompleted(ts) && written ? DownloadOutcome::Completed
                                                    : DownloadOutcome::Failed;
}

}  // namespace bkr
