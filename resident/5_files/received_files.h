// Received files: the file information senders give (name, size, time),
// creating, continuing or skipping the output file, the write-behind buffer
// that writes the file in pieces of about 6 KB, and the transfer rate.
#pragma once

#include <cstdint>

namespace bkr {

struct DosFile;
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
// The status block's reason for a file call that failed: a short write is
// a full disk, a call failed by INT 24h on a write-protected disk is that,
// anything else a failed write with its DOS error.
void NoteFileFailure(ResidentImage& im, const DosFile& f);
int FinishFile(ResidentImage& im);
int32_t SecondsOfDay();
void ComputeRate(ResidentImage& im);

}  // namespace bkr
