// What every receiver does around the file handling's writes: an abort
// that stopped them is answered as the protocol answers one, and a file's
// last data are on the disk before its log line is written.
#pragma once

namespace bkr {

struct ResidentImage;

// `result` of FlushData or FinishFile, passed on. When it is kAborted the
// sender hears of it: Quick Van's N packet for the block after the last
// one, the cancel sequence for the others.
int AnswerAbort(ResidentImage& im, int result);

// Writes out what the write buffer still holds, so that the log line that
// follows gives the size the file holds.
void WriteOutForLog(ResidentImage& im);

}  // namespace bkr
