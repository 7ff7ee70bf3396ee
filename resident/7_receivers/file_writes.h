// What every receiver does around the file handling's writes: an abort
// that stopped them is answered as the protocol answers one, and a file's
// last data are on the disk before its log line is written.
#pragma once

#include "resident/7_receivers/receiver.h"

namespace bkr {

// `result` of FlushData or FinishFile, passed on. When it is kAborted the
// sender hears of it: Quick Van's N packet for the block after the last
// one, the cancel sequence for the others.
int AnswerAbort(const Receiver& rx, int result);

// The file's log line, once what the write buffer still holds is written
// out: the size logged is what the file holds.
void LogFile(const Receiver& rx);

}  // namespace bkr
