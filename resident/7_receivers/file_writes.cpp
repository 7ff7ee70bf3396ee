#include "resident/7_receivers/file_writes.h"

#include "resident/1_image/resident_image.h"
#include "resident/3_line/line_services.h"
#include "resident/4_guards/guards.h"
#include "resident/5_files/received_files.h"
#include "resident/7_receivers/quickvan.h"

namespace bkr {

int AnswerAbort(ResidentImage& im, int result) {
    if (result != kAborted) return result;
    TransferState& ts = im.Transfer;
    if (ts.Blocks.QuickVanMode) {
        QvSendNak(im, static_cast<uint16_t>(ts.Qv.QvBlockCount + 1));
    } else {
        im.Services->SendCancel(im);
    }
    return result;
}

void WriteOutForLog(ResidentImage& im) {
    TransferState& ts = im.Transfer;
    ResetCriticalErrorCount(im);
    // What could not be written is not counted.
    if (ts.Data.WriteFill != 0 && AnswerAbort(im, FinishFile(im)) != 0) ts.File.FileSize = ts.File.ReceivedPos;
}

}  // namespace bkr
