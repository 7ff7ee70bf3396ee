// Received files: the file information senders give (name, size, time),
// creating, continuing or skipping the output file, the write-behind buffer
// that writes the file in pieces of about 6 KB, and the transfer rate.
#pragma once

#include <cstdint>

namespace bkr {

struct ResidentImage;

inline constexpr int kWriteOutThreshold = 6143;  // 0x17FF
inline constexpr char kScratchFileName[] = "YMODEM.BKR";

// PrepareOutputFile results.
inline constexpr int kReceiveFile = 0;
inline constexpr int kSkipFile = 5;
inline constexpr int kFileError = -1;

void ParseFileInfo(ResidentImage& im);
int PrepareOutputFile(ResidentImage& im);
int FlushData(ResidentImage& im);
int FinishFile(ResidentImage& im);
int32_t SecondsOfDay();
void ComputeRate(ResidentImage& im);

}  // namespace bkr
