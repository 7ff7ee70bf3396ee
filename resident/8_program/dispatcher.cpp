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
    ts.Qv.QvControlHandled = false;
    ts.File.FileTime = 0;
    ts.File.FileName.Assign(kScratchFileName);
    ts.File.FileSize = 0;
    ts.Blocks.CrcMode = false;
    ts.Qv.QvFinished = false;
    ts.Qv.QvRejected = false;
    ts.Qv.QvRefused = false;
    ts.Blocks.BatchEnd = false;
    ts.Blocks.FirstTimeout = true;
    ts.Blocks.BlockIndex = 0;
    ts.File.ErrorCount = 0;
    ts.Blocks.ExpectedBlock = 1;
    ts.Blocks.BlockRejected = false;
    ts.Blocks.EndOfFileSeen = false;
    ts.Blocks.DuplicateBlock = false;
    ts.Blocks.TransferCancelled = false;
    ts.Blocks.QuickVanMode = false;
    ts.Blocks.HeaderBlockMode = false;
    ts.Blocks.HeaderBlockTaken = false;
    ts.Blocks.ScratchTaken = false;
    ts.Data.WriteFill = 0;
    ts.Data.WritePos = 0;
    ts.Data.FlushRequest = false;
    ts.Data.DataCount = 0;
    ts.File.ReceivedPos = 0;
    ts.File.ResumeOffset = 0;
    ts.Blocks.BlockCrc = 0;
    ts.Blocks.ExpectHeaderBlock = true;
    ts.Qv.QvBlockCount = 0;
    ts.File.WrittenCount = 0;
    ts.File.WrittenOverflow = false;
}

void ResetForBatchFile(TransferState& ts) {
    ts.File.FileTime = 0;
    ts.File.FileName.Assign(kScratchFileName);
    ts.File.FileSize = 0;
    ts.Blocks.TransferCancelled = false;
    ts.Blocks.FirstTimeout = true;
    ts.Blocks.BlockIndex = 0;
    ts.File.ErrorCount = 0;
    ts.Blocks.ExpectHeaderBlock = true;
    ts.Blocks.ExpectedBlock = 1;
    ts.Blocks.BlockRejected = false;
    ts.Blocks.EndOfFileSeen = false;
    ts.Blocks.DuplicateBlock = false;
    ts.Blocks.HeaderBlockMode = false;
    ts.Blocks.HeaderBlockTaken = false;
    ts.Data.DataCount = 0;
    ts.Data.WriteFill = 0;
    ts.Data.WritePos = 0;
    ts.Data.FlushRequest = false;
    ts.File.ReceivedPos = 0;
    ts.File.ResumeOffset = 0;
    ts.Blocks.BlockCrc = 0;
}

// What HoldBuffer still holds goes to the file, and then what the write
// buffer holds (WriteOutForLog would write it, but could not tell a
// failure). False if any of it could not be written. The size logged is
// what the file then holds.
bool WriteHeldData(ResidentImage& im) {
    TransferState& ts = im.Transfer;
    bool written = true;
    if (ts.Data.DataCount != 0) {
        std::memcpy(ts.Data.DataBuffer, ts.Data.HoldBuffer, ts.Data.DataCount);
        written = AnswerAbort(im, FlushData(im)) == 0;
        ts.Data.DataCount = 0;
    }
    if (ts.Data.WriteFill != 0) {
        // After an abort the write, and the answer it gets, come with the
        // file's log line (WriteOutForLog); scratch data that no header
        // block named get neither.
        written = written && !im.Services->AbortRequested(im) && AnswerAbort(im, FinishFile(im)) == 0;
    }
    ts.File.FileSize = ts.File.ReceivedPos;
    return written;
}

// An X/YMODEM or Quick Van file ended well: its end was seen and nothing
// cancelled it.
bool SingleFileCompleted(const TransferState& ts) {
    if (ts.Blocks.QuickVanMode) return ts.Qv.QvFinished && !ts.Qv.QvRefused && !ts.Blocks.TransferCancelled;
    return ts.Blocks.EndOfFileSeen && !ts.Blocks.TransferCancelled;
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
        if (!ts.Blocks.HeaderBlockTaken) {
            // No header block named a file: the scratch data go, unless a
            // file of the batch took that name.
            PString scratch;
            scratch.Assign(kScratchFileName);
            if (!ts.Blocks.ScratchTaken) EraseFile(FullName(im, scratch));
            if (!ts.Blocks.BatchEnd) failed = true;
            break;
        }
        if (ts.File.FileName == std::string_view(kScratchFileName)) ts.Blocks.ScratchTaken = true;
        WriteOutForLog(im);
        WriteLogLine(im);
        any = true;
        if (!SingleFileCompleted(ts) || !written) failed = true;
        if (ts.Blocks.TransferCancelled || ts.Blocks.BatchEnd) break;
    }
    ts.Outcome = failed ? DownloadOutcome::Failed
                        : (any ? DownloadOutcome::Completed : DownloadOutcome::Nothing);
}

}  // namespace

void DispatchDownload(ResidentImage& im) {
    TransferState& ts = im.Transfer;
    EndWithBackslash(ts.Request.DownloadPath);
    ts.File.DownloadFolder = ts.Request.DownloadPath;
    ResetForDownload(ts);
    ts.Outcome = DownloadOutcome::None;

    switch (ts.Request.ProtocolCode) {
        case 'Z':
            ts.Headers.ReplyFrameType = ZRINIT;
            ReceiveZModem(im);
            return;
        case 'T':
            ts.Blocks.CrcMode = true;
            ts.Request.Van.HandshakeChar = kCrcHandshake;
            ReceiveYModemBatch(im);
            return;
        case 'Y':
            ts.Blocks.CrcMode = true;
            ts.Request.Van.HandshakeChar = kCrcHandshake;
            ReceiveXYModem(im);
            break;
        case 'K':
            ts.Blocks.CrcMode = true;
            ts.Blocks.ExpectHeaderBlock = false;
            ts.File.FileName = ts.Request.RequestedName;
            ts.Request.Van.HandshakeChar = kCrcHandshake;
            ReceiveXYModem(im);
            break;
        case 'X':
            ts.File.FileName = ts.Request.RequestedName;
            ts.Blocks.ExpectHeaderBlock = false;
            ts.Request.Van.HandshakeChar = NAK;
            ReceiveXYModem(im);
            break;
        case 'V':
            ts.Request.Van.HandshakeChar = NAK;
            ts.Blocks.ExpectHeaderBlock = false;
            ReceiveQuickVan(im);
            if (ts.Qv.QvFinished) {
                ts.File.FileSize = ts.File.ReceivedPos;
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
