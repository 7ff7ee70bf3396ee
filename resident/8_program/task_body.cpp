#include "resident/8_program/task_body.h"

#include "resident/1_image/download_status.h"
#include "resident/1_image/resident_image.h"
#include "resident/3_line/serial.h"
#include "resident/8_program/alert.h"
#include "resident/8_program/dispatcher.h"

namespace bkr {

void TaskBody(ResidentImage& im, platform::Regs&) {
    TransferState& ts = im.Transfer;
    ts.File.ErrorCount = 0;
    OpenLine(im);
    DispatchDownload(im);
    // A failure always says why; a completed download has nothing to say.
    if (ts.Outcome == DownloadOutcome::Failed) NoteEndReason(*im.Status, EndReason::ProtocolError);
    if (ts.Outcome == DownloadOutcome::Completed) {
        im.Status->Reason = static_cast<uint8_t>(EndReason::None);
        im.Status->Detail = 0;
    }
    im.Status->Outcome = static_cast<uint8_t>(ts.Outcome);
    ts.Request.ProtocolCode = 0;
    ts.File.DisplayName.Clear();
    ts.Request.RequestedName.Clear();
    EndTask(im);
    CloseLine(im);
}

void EndTask(ResidentImage& im) {
    im.Scheduler.BusyFlag = 0;
    im.Status->Busy = 0;
    CompletionAlert();
}

}  // namespace bkr
