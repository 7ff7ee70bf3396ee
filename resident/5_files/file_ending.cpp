#include "resident/5_files/file_ending.h"

#include <algorithm>

#include "platform/dos.h"
#include "resident/1_image/resident_image.h"
#include "resident/4_guards/guards.h"
#include "resident/5_files/date_utils.h"
#include "resident/5_files/file_names.h"
#include "resident/5_files/file_utils.h"
#include "resident/5_files/received_files.h"

namespace bkr {

namespace {

// A write of no bytes sets the end of the file at its position.
void CutFileAt(ResidentImage& im, int32_t size) {
    TransferState& ts = im.Transfer;
    ResetCriticalErrorCount(im);
    if (!OpenFile(ts.File.OutFile, FullName(im, ts.File.FileName))) return;
    if (SeekFile(ts.File.OutFile, size)) {
        ResetCriticalErrorCount(im);
        platform::DosWrite(ts.File.OutFile.Handle, ts.Data.WriteBuffer, 0);
        ResetCriticalErrorCount(im);
        SetFileTime(ts.File.OutFile, ts.File.FileTime);
    }
    ResetCriticalErrorCount(im);
    CloseFile(ts.File.OutFile);
    ResetCriticalErrorCount(im);
}

}  // namespace

int32_t CurrentDosDateTime() {
    const platform::DosDate d = platform::DosGetDate();
    const platform::DosTime t = platform::DosGetTime();
    return PackDosDateTime(d.year, d.month, d.day, t.hour, t.minute, t.second);
}

void DropBeyond(ResidentImage& im, int32_t size) {
    TransferState& ts = im.Transfer;
    if (size <= 0) return;
    int32_t excess = ts.File.ReceivedPos + ts.Data.DataCount - size;
    if (excess <= 0) return;
    const auto held = static_cast<uint16_t>(std::min<int32_t>(excess, ts.Data.DataCount));
    ts.Data.DataCount = static_cast<uint16_t>(ts.Data.DataCount - held);
    excess -= held;
    const auto buffered = static_cast<uint16_t>(std::min<int32_t>(excess, ts.Data.WriteFill));
    ts.Data.WriteFill = static_cast<uint16_t>(ts.Data.WriteFill - buffered);
    ts.File.ReceivedPos -= buffered;
    excess -= buffered;
    if (excess == 0) return;
    // The rest is in the file already.
    ts.File.ReceivedPos -= excess;
    ts.Data.WritePos -= excess;
    CutFileAt(im, size);
}

void CutStaleTail(ResidentImage& im) {
    TransferState& ts = im.Transfer;
    const int32_t end = ts.File.ReceivedPos + ts.Data.DataCount;
    PString found_name;
    int32_t found_size = 0;
    int32_t found_time = 0;
    ResetCriticalErrorCount(im);
    if (!FindFile(FullName(im, ts.File.FileName), found_name, found_size, found_time)) return;
    if (found_size > end) CutFileAt(im, end);
}

}  // namespace bkr
