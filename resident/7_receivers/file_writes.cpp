#include "resident/7_receivers/file_writes.h"

#include "resident/3_line/line_services.h"
#include "resident/4_guards/guards.h"
#include "resident/5_files/received_files.h"
#include "resident/6_log/download_log.h"
#include "resident/7_receivers/quickvan.h"

namespace bkr {

int AnswerAbort(const Receiver& rx, int result) {
    if (result != kAborted) return result;
    if (rx.Blocks.QuickVanMode) {
        QvSendNak(rx, static_cast<uint16_t>(rx.Qv.QvBlockCount + 1));
    } else {
        rx.Line.SendCancel(rx.Engine);
    }
    return result;
}

void LogFile(const Receiver& rx) {
    ResetCriticalErrorCount(rx.Files.Guards);
    // What could not be written is not counted.
    if (rx.Data.WriteFill != 0 && AnswerAbort(rx, FinishFile(rx.Files)) != 0)
        rx.File.FileSize = rx.File.ReceivedPos;
    WriteLogLine(rx.Files, rx.Request, rx.Blocks.QuickVanMode);
}

}  // namespace bkr
