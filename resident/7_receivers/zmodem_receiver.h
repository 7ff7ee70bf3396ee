// The ZModem receiver: a batch of files over the line services, answering
// with hex headers and CRC-16 throughout.
#pragma once

#include "resident/7_receivers/receiver.h"

namespace bkr {

// AwaitFileHeader results (and what else the batch returns).
inline constexpr int kGotFile = 4;       // ZFILE and its information subpacket
inline constexpr int kBatchEnded = 15;   // ZFIN or ZCOMPL
inline constexpr int kCancelled = 16;    // ZCAN
inline constexpr int kFileDone = 11;     // ZEOF
inline constexpr int kFailed = -1;

int AwaitFileHeader(const Receiver& rx);
int AcceptFileInfo(const Receiver& rx);
int ReceiveFileBody(const Receiver& rx);
int ReceiveBatch(const Receiver& rx);

}  // namespace bkr
