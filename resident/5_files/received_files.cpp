#include "resident/5_files/received_files.h"

#include <cstring>

#include "platform/dos.h"
#include "resident/1_image/download_status.h"
#include "resident/1_image/resident_image.h"
#include "resident/3_line/line_services.h"
#include "resident/4_guards/guards.h"
#include "resident/5_files/date_utils.h"
#include "resident/5_files/file_names.h"
#include "resident/5_files/file_utils.h"

namespace bkr {

namespace {

constexpr int kNameScanLimit = 255;
constexpr int kInfoScanLimit = 1024;

// Writes WriteBuffer out: open, seek, write, stamp, close. What a failed
// write could not put on the disk is gone, and no longer counts as
// received: the log tells what the file holds.
int WriteOut(ResidentImage& im) {
    TransferState& ts = im.Transfer;
    int result = 0;
    ts.File.OutFile.Written = 0;
    bool ok = OpenFile(ts.File.OutFile, FullName(im, ts.File.FileName)) && SeekFile(ts.File.OutFile, ts.Data.WritePos);
    ResetCriticalErrorCount(im);
    if (ok) ok = WriteBlock(ts.File.OutFile, ts.Data.WriteBuffer, ts.Data.WriteFill);
    ts.Data.WritePos += ts.File.OutFile.Written;
    ts.File.ReceivedPos = ts.Data.WritePos;
    if (ok) {
        ResetCriticalErrorCount(im);
        SetFileTime(ts.File.OutFile, ts.File.FileTime);
        ResetCriticalErrorCount(im);
    } else {
        NoteFileFailure(im, ts.File.OutFile);
        result = kFileError;
    }
    ts.Data.WriteFill = 0;
    ResetCriticalErrorCount(im);
    CloseFile(ts.File.OutFile);
    ResetCriticalErrorCount(im);
    ts.Data.FlushRequest = false;
    return result;
}

}  // namespace

void NoteFileFailure(ResidentImage& im, const DosFile& f) {
    if (f.Error == 0) {
        NoteEndReason(*im.Status, EndReason::DiskFull);  // a write that took less than it was given
    } else if (f.Error == platform::kDosFailOnInt24 && im.Guards.LastCriticalError == kCriticalWriteProtect) {
        NoteEndReason(*im.Status, EndReason::WriteProtected);
    } else {
        NoteEndReason(*im.Status, EndReason::WriteFailed, static_cast<uint8_t>(f.Error));
    }
}

void ParseFileInfo(ResidentImage& im) {
    TransferState& ts = im.Transfer;
    const uint8_t* d = ts.Data.DataBuffer;
    // The scans stop at the end of the data received: a header block's
    // bytes read, or the subpacket's length. An empty subpacket holds no
    // name at all, whatever an earlier one left in the buffer.
    int end = ts.Blocks.HeaderBlockMode ? ts.Blocks.BlockIndex : ts.Data.DataCount;
    if (end > kInfoScanLimit) end = kInfoScanLimit;
    ts.File.FileName.Clear();
    ts.File.FileSize = 0;
    int i = 0;
    // The name, ASCII letters upper-cased; a double-byte character's bytes
    // are left as they are.
    bool trail = false;
    while (i < kNameScanLimit && i < end && d[i] != 0) {
        uint8_t c = d[i];
        if (trail) {
            trail = false;
        } else if (IsShiftJisLead(c)) {
            trail = true;
        } else if (c >= 'a' && c <= 'z') {
            c = static_cast<uint8_t>(c - 'a' + 'A');
        }
        ts.File.FileName.Append(c);
        ++i;
    }
    ++i;
    StripDirectories(ts.File.FileName);

    // The size: any byte counts by its code minus 48, up to a blank or NUL.
    uint32_t size = 0;
    while (i < end && d[i] != ' ' && d[i] != 0) {
        size = size * 10 + static_cast<uint32_t>(d[i] - 48);
        ++i;
    }
    ts.File.FileSize = static_cast<int32_t>(size);
    ++i;
    PString digits;
    while (i < end && d[i] >= '0' && d[i] <= '7') {
        digits.Append(d[i]);
        ++i;
    }
    ts.File.FileTime = UnixOctalToDosTime(digits);
}

int PrepareOutputFile(ResidentImage& im) {
    TransferState& ts = im.Transfer;
    NoteFileStart(*im.Status);
    PString sender;
    if (!TakeStoredName(im, sender)) {
        ts.File.ResumeOffset = 0;
        if (!ts.Blocks.QuickVanMode) return kSkipFile;
        NoteEndReason(*im.Status, EndReason::Refused, static_cast<uint8_t>(RefusalKind::UnsafeName));
        return kFileError;
    }
    // Quick Van refuses what it cannot take; ZModem's batch fails.
    auto cannot_write = [&] {
        ts.File.ResumeOffset = 0;
        CloseFile(ts.File.OutFile);
        if (ts.Blocks.QuickVanMode) {
            NoteEndReason(*im.Status, EndReason::Refused, static_cast<uint8_t>(RefusalKind::CannotCreate));
        } else {
            NoteFileFailure(im, ts.File.OutFile);
        }
        return kFileError;
    };
    const PString full = FullName(im, ts.File.FileName);
    if (!FindFile(full, ts.File.FoundName, ts.File.FoundSize, ts.File.FoundTime)) {
        ts.File.ResumeOffset = 0;
        if (!CreateFile(ts.File.OutFile, full)) return cannot_write();
        CloseFile(ts.File.OutFile);
        RememberWritten(ts, ts.File.FileName);
        NoteFileEvent(*im.Status, FileEventKind::Started, sender, ts.File.FileName);
        return kReceiveFile;
    }
    if (ts.Blocks.QuickVanMode || ts.File.ConversionOption == 3) {
        if (ts.File.FileSize > ts.File.FoundSize) {
            ts.File.ResumeOffset = ts.File.FoundSize;
            if (!OpenFile(ts.File.OutFile, full) || !SeekFile(ts.File.OutFile, ts.File.FoundSize)) return cannot_write();
            CloseFile(ts.File.OutFile);
            RememberWritten(ts, ts.File.FileName);
            NoteResumedAt(*im.Status, ts.File.ResumeOffset);
            NoteFileEvent(*im.Status, FileEventKind::Resumed, sender, ts.File.FileName);
            return kReceiveFile;
        }
    }
    ts.File.ResumeOffset = 0;
    if (ts.Blocks.QuickVanMode) {
        NoteEndReason(*im.Status, EndReason::Refused, static_cast<uint8_t>(RefusalKind::Exists));
        return kFileError;
    }
    NoteFileEvent(*im.Status, FileEventKind::Skipped, sender, ts.File.FileName);
    return kSkipFile;
}

int FlushData(ResidentImage& im) {
    TransferState& ts = im.Transfer;
    if (im.Services->AbortRequested(im)) {
        NoteEndReason(*im.Status, EndReason::Aborted);
        ts.File.ReceivedPos -= ts.Data.WriteFill;
        ts.Data.WriteFill = 0;
        ts.Data.FlushRequest = false;
        ts.Data.DataCount = 0;
        return kAborted;
    }
    int result = 0;
    // An append that would not fit is preceded by writing the buffer out.
    if (ts.Data.WriteFill + ts.Data.DataCount > kWriteBufferSize) result = WriteOut(im);
    if (result == 0) {
        std::memcpy(ts.Data.WriteBuffer + ts.Data.WriteFill, ts.Data.DataBuffer, ts.Data.DataCount);
        ts.Data.WriteFill = static_cast<uint16_t>(ts.Data.WriteFill + ts.Data.DataCount);
        ts.File.ReceivedPos += ts.Data.DataCount;
        if (ts.Data.WriteFill >= kWriteOutThreshold) ts.Data.FlushRequest = true;
    }
    ts.Data.DataCount = 0;
    if (result == 0 && ts.Data.FlushRequest) result = WriteOut(im);
    return result;
}

int FinishFile(ResidentImage& im) {
    im.Transfer.Data.FlushRequest = true;
    return FlushData(im);
}

int32_t SecondsOfDay() {
    const platform::DosTime t = platform::DosGetTime();
    return t.hour * 3600 + t.minute * 60 + t.second;
}

void ComputeRate(ResidentImage& im) {
    TransferState& ts = im.Transfer;
    int32_t elapsed = SecondsOfDay() - ts.File.StartTime;
    if (elapsed < 0) elapsed += 86400;  // the file went past midnight
    if (elapsed == 0) {
        ts.File.Rate = 0;
        return;
    }
    ts.File.Rate = static_cast<uint16_t>((ts.File.FileSize - ts.File.ResumeOffset) / elapsed);
}

}  // namespace bkr
