#include "resident/8_program/dispatcher.h"

#include <cstring>

#include "resident/1_image/download_status.h"
#include "resident/1_image/line_codes.h"
#include "resident/1_image/resident_image.h"
#include "resident/5_files/file_names.h"
#include "resident/5_files/file_utils.h"
#include "resident/5_files/received_files.h"
#include "resident/6_log/download_log.h"
#include "resident/7_receivers/block_engine.h"
#include "resident/7_receivers/file_writes.h"
#include "resident/7_receivers/quickvan.h"
#include "resident/7_receivers/xymodem.h"
#include "resident/7_receivers/zmodem_receiver.h"
#include "resident/8_program/wiring.h"

namespace bkr {

namespace {

// Each file of a YMODEM batch starts afresh; the batch keeps BatchEnd,
// CrcMode and the handshake.
void ResetForFile(TransferState& ts) {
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

// Every download: its first file's reset, and what a batch keeps.
void ResetForDownload(TransferState& ts) {
    ResetForFile(ts);
    ts.Blocks.CrcMode = false;
    ts.Blocks.BatchEnd = false;
    ts.Blocks.QuickVanMode = false;
    ts.Blocks.ScratchTaken = false;
    ts.Qv.QvControlHandled = false;
    ts.Qv.QvFinished = false;
    ts.Qv.QvRejected = false;
    ts.Qv.QvRefused = false;
    ts.Qv.QvBlockCount = 0;
    ts.File.WrittenCount = 0;
    ts.File.WrittenOverflow = false;
}

// What HoldBuffer still holds goes to the file, and then what the write
// buffer holds (LogFile would write it, but could not tell a failure).
// False if any of it could not be written. The size logged is what the
// file then holds.
bool WriteHeldData(const Receiver& rx) {
    DataPath& d = rx.Data;
    bool written = true;
    if (d.DataCount != 0) {
        std::memcpy(d.DataBuffer, d.HoldBuffer, d.DataCount);
        written = AnswerAbort(rx, FlushData(rx.Files)) == 0;
        d.DataCount = 0;
    }
    if (d.WriteFill != 0) {
        // After an abort the write, and the answer it gets, come with the
        // file's log line (LogFile); scratch data that no header block
        // named get neither.
        written = written && !rx.Line.AbortRequested(rx.Engine) && AnswerAbort(rx, FinishFile(rx.Files)) == 0;
    }
    rx.File.FileSize = rx.File.ReceivedPos;
    return written;
}

// An X/YMODEM or Quick Van file ended well: its end was seen and nothing
// cancelled it.
bool SingleFileCompleted(const Receiver& rx) {
    const BlockState& b = rx.Blocks;
    if (b.QuickVanMode) return rx.Qv.QvFinished && !rx.Qv.QvRefused && !b.TransferCancelled;
    return b.EndOfFileSeen && !b.TransferCancelled;
}

DownloadOutcome ReceiveZModem(const Receiver& rx) {
    const LineServices& line = rx.Line;
    const int r = AwaitFileHeader(rx);
    line.ShowFrameName(rx.Engine, static_cast<uint16_t>(r));
    if (r == kBatchEnded) {
        // The sender had nothing to send; answering its ZFIN lets it end
        // cleanly instead of timing out.
        line.SendFinish(rx.Engine);
        return DownloadOutcome::Nothing;
    }
    if (r == kGotFile && ReceiveBatch(rx) == 0) return DownloadOutcome::Completed;
    line.SendCancel(rx.Engine);
    return DownloadOutcome::Failed;
}

DownloadOutcome ReceiveYModemBatch(TransferState& ts, const Receiver& rx) {
    bool any = false;
    bool failed = false;
    for (;;) {
        ResetForFile(ts);
        ReceiveXYModem(rx);
        const bool written = WriteHeldData(rx);
        if (!rx.Blocks.HeaderBlockTaken) {
            // No header block named a file: the scratch data go, unless a
            // file of the batch took that name.
            PString scratch;
            scratch.Assign(kScratchFileName);
            if (!rx.Blocks.ScratchTaken) EraseFile(FullName(rx.File, scratch));
            if (!rx.Blocks.BatchEnd) failed = true;
            break;
        }
        if (rx.File.FileName == std::string_view(kScratchFileName)) rx.Blocks.ScratchTaken = true;
        LogFile(rx);
        any = true;
        if (!SingleFileCompleted(rx) || !written) failed = true;
        if (rx.Blocks.TransferCancelled || rx.Blocks.BatchEnd) break;
    }
    if (failed) return DownloadOutcome::Failed;
    return any ? DownloadOutcome::Completed : DownloadOutcome::Nothing;
}

// The single file of a Y, K, X or V download.
DownloadOutcome ReceiveSingleFile(const Receiver& rx) {
    TransferRequest& req = rx.Request;
    switch (req.ProtocolCode) {
        case 'Y':
            rx.Blocks.CrcMode = true;
            req.Van.HandshakeChar = kCrcRequest;
            ReceiveXYModem(rx);
            break;
        case 'K':
            rx.Blocks.CrcMode = true;
            rx.Blocks.ExpectHeaderBlock = false;
            rx.File.FileName = req.RequestedName;
            req.Van.HandshakeChar = kCrcRequest;
            ReceiveXYModem(rx);
            break;
        case 'X':
            rx.File.FileName = req.RequestedName;
            rx.Blocks.ExpectHeaderBlock = false;
            req.Van.HandshakeChar = NAK;
            ReceiveXYModem(rx);
            break;
        case 'V':
            req.Van.HandshakeChar = NAK;
            rx.Blocks.ExpectHeaderBlock = false;
            ReceiveQuickVan(rx);
            if (rx.Qv.QvFinished) {
                rx.File.FileSize = rx.File.ReceivedPos;
                ComputeRate(rx.File);
            }
            break;
        default:
            return DownloadOutcome::Failed;
    }
    const bool written = WriteHeldData(rx);
    LogFile(rx);
    return SingleFileCompleted(rx) && written ? DownloadOutcome::Completed : DownloadOutcome::Failed;
}

}  // namespace

void DispatchDownload(ResidentImage& im) {
    TransferState& ts = im.Transfer;
    const Receiver rx = ReceiverOf(im);
    EndWithBackslash(ts.Request.DownloadPath);
    ts.File.DownloadFolder = ts.Request.DownloadPath;
    NoteDownloadFolder(*im.Status, ts.File.DownloadFolder);
    ResetForDownload(ts);
    ts.Outcome = DownloadOutcome::None;
    switch (ts.Request.ProtocolCode) {
        case 'Z':
            ts.Headers.ReplyFrameType = ZRINIT;
            ts.Outcome = ReceiveZModem(rx);
            return;
        case 'T':
            ts.Blocks.CrcMode = true;
            ts.Request.Van.HandshakeChar = kCrcRequest;
            ts.Outcome = ReceiveYModemBatch(ts, rx);
            return;
        default:
            ts.Outcome = ReceiveSingleFile(rx);
            return;
    }
}

}  // namespace bkr
