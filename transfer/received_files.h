// Received files: the file information senders give (name, size, time),
// creating, continuing or skipping the output file, the write-behind buffer
// that writes the file in pieces of about 6 KB, and the transfer rate.
#pragma once

#include <cstdint>

#include "kernel/pstring.h"

namespace bkr {

struct ResidentImage;

inline constexpr int kWriteOutThreshold = 6143;  // 0x17FF
inline constexpr char kScratchFileName[] = "YMODEM.BKR";
inline constexpr char kLogFileName[] = "DWLOG.BKR";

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

// Drops everything up to the last ":", "\" or "/" (a Shift-JIS trail byte
// is no separator).
void StripDirectories(PString& name);
// A name the download may write under: not empty, ".", "..", nor the log.
bool IsSafeFileName(const PString& name);
// DownloadPath followed by `name`.
PString FullName(const ResidentImage& im, const PString& name);

}  // namespace bkr
