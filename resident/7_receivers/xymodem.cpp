#include "resident/7_receivers/xymodem.h"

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

namespace bkr {

namespace {

constexpr char kXYModemLabel[] = "X:YMODEM         ";
constexpr char kNameBlanks[] = "         ";
constexpr int kMaxErrors = 20;  // the 21st rejection ends the file

// The file a header block names, under the name it is stored as, is there
// and can be written; the scratch data are gone. An existing file is not
// emptied here: the data that arrive replace it, and its older tail is cut
// at the end, so a transfer that ends before its first block leaves it
// as it was.
bool HeaderFileReady(ResidentImage& im) {
    TransferState& ts = im.Transfer;
    NoteFileStart(*im.Status);
    PString sender;
    if (!TakeStoredName(im, sender)) {
        NoteEndReason(*im.Status, EndReason::Refused, static_cast<uint8_t>(RefusalKind::UnsafeName));
        return false;
    }
    // Once a file of the batch was really named so, that name is no longer
    // scratch.
    PString scratch;
    scratch.Assign(kScratchFileName);
    if (!ts.Blocks.ScratchTaken) EraseFile(FullName(im, scratch));
    const PString full = FullName(im, ts.File.FileName);
    ResetCriticalErrorCount(im);
    if (!OpenFile(ts.File.OutFile, full) && !CreateFile(ts.File.OutFile, full)) {
        NoteFileFailure(im, ts.File.OutFile);
        return false;
    }
    ResetCriticalErrorCount(im);
    CloseFile(ts.File.OutFile);
    ResetCriticalErrorCount(im);
    RememberWritten(ts, ts.File.FileName);
    NoteFileEvent(*im.Status, FileEventKind::Started, sender, ts.File.FileName);
    return true;
}

// The time a header block gives when it has none: no digits, 0 (what
// YMODEM senders send for an unknown time), or any time before 1980, which
// the packed form cannot hold.
int32_t NoSenderTime() { return UnixOctalToDosTime(PString{}); }

// The file's end: a YMODEM file ended by its EOT loses the fill of its last
// block; a file written under a known name loses the tail of an older one.
void EndFile(ResidentImage& im) {
    TransferState& ts = im.Transfer;
    if (ts.Blocks.HeaderBlockTaken) {
        if (ts.Blocks.EndOfFileSeen && !ts.Blocks.TransferCancelled) DropBeyond(im, ts.File.FileSize);
    } else if (ts.Blocks.ScratchTaken) {
        return;  // a file of this batch really named like the scratch file is no older file
    }
    // Nothing received and no end seen: an older file stays as it was.
    if (ts.File.ReceivedPos + ts.Data.DataCount > 0 || ts.Blocks.EndOfFileSeen) CutStaleTail(im);
}

}  // namespace

void ReceiveXYModem(ResidentImage& im) {
    const LineServices& line = *im.Services;
    TransferState& ts = im.Transfer;
    ts.File.StartTime = SecondsOfDay();
    // Stamped with the time of reception unless a header block brings the
    // sender's.
    ts.File.FileTime = CurrentDosDateTime();
    ts.File.DisplayName.Assign(kXYModemLabel);
    line.ShowFileName(im, ts.File.DisplayName);

    // No handshake unless the file can be written.
    const PString full = FullName(im, ts.File.FileName);
    ResetCriticalErrorCount(im);
    if (!OpenFile(ts.File.OutFile, full) && !CreateFile(ts.File.OutFile, full)) {
        NoteFileFailure(im, ts.File.OutFile);
        return;
    }
    ResetCriticalErrorCount(im);
    CloseFile(ts.File.OutFile);
    ResetCriticalErrorCount(im);
    if (!ts.Blocks.ExpectHeaderBlock) {
        // X and K: the one file, under the name the request gave.
        NoteFileStart(*im.Status);
        NoteStoredName(*im.Status, ts.File.FileName);
        NoteFileEvent(*im.Status, FileEventKind::Started, ts.File.FileName, ts.File.FileName);
    }

    line.SendByte(im, ts.Request.Van.HandshakeChar);
    ts.File.FileSize = 0;
    ts.File.Rate = 0;
    for (;;) {
        ReceiveBlock(im);
        const bool aborted = line.AbortRequested(im);
        const bool too_many = ts.File.ErrorCount > kMaxErrors;
        if (aborted) NoteEndReason(*im.Status, EndReason::Aborted);
        if (too_many) NoteEndReason(*im.Status, EndReason::TooManyErrors);
        if (aborted || too_many || ts.Blocks.EndOfFileSeen || ts.Blocks.TransferCancelled || ts.Blocks.BatchEnd) break;
    }
    EndFile(im);
    ts.File.FileSize = ts.File.ReceivedPos;
    ComputeRate(im);
    if (ts.Blocks.TransferCancelled) line.SendCancel(im);
}

void TakeHeaderBlock(ResidentImage& im) {
    const LineServices& line = *im.Services;
    TransferState& ts = im.Transfer;
    ts.Blocks.HeaderBlockMode = true;
    ts.Blocks.BlockIndex = 0;
    ts.Blocks.BlockCrc = 0;
    ReceiveBlockData(im);
    // The name and the size decide where the data go and where the file
    // ends, so the block must be intact.
    CheckCrc(im);
    if (ts.Blocks.BlockRejected) {
        ts.Blocks.HeaderBlockMode = false;
        ts.Blocks.ExpectHeaderBlock = true;
        return;
    }
    ts.File.FileSize = 0;
    if (ts.Data.DataBuffer[0] == 0) {
        // An empty name ends the batch; no handshake follows.
        line.SendByte(im, ACK);
        ts.Blocks.HeaderBlockMode = false;
        ts.Blocks.BatchEnd = true;
        return;
    }
    ParseFileInfo(im);
    if (!HeaderFileReady(im)) {
        // YMODEM cannot skip a file: a name that is refused, or a file that
        // cannot be created, ends the transfer with the cancel sequence.
        ts.File.FileName.Assign(kScratchFileName);
        ts.Blocks.HeaderBlockMode = false;
        ts.Blocks.TransferCancelled = true;
        ts.Blocks.BlockRejected = true;  // nothing more of this cycle, no ACK
        return;
    }
    if (ts.File.FileTime == NoSenderTime()) ts.File.FileTime = CurrentDosDateTime();
    ts.Blocks.HeaderBlockTaken = true;
    ts.File.DisplayName = ts.File.FileName;
    ts.File.DisplayName.Append(kNameBlanks);
    line.ShowFileName(im, ts.File.DisplayName);
    line.ShowFileSize(im, ts.File.FileSize);
}

}  // namespace bkr
