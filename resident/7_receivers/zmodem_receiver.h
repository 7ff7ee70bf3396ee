// The ZModem receiver: a batch of files over the line services, answering
// with hex headers and CRC-16 throughout.
#pragma once

namespace bkr {

struct ResidentImage;

// AwaitFileHeader results (and what else the batch returns).
inline constexpr int kGotFile = 4;       // ZFILE and its information subpacket
inline constexpr int kBatchEnded = 15;   // ZFIN or ZCOMPL
inline constexpr int kCancelled = 16;    // ZCAN
inline constexpr int kFileDone = 11;     // ZEOF
inline constexpr int kFailed = -1;

int AwaitFileHeader(ResidentImage& im);
int AcceptFileInfo(ResidentImage& im);
int ReceiveFileBody(ResidentImage& im);
int ReceiveBatch(ResidentImage& im);

}  // namespace bkr
