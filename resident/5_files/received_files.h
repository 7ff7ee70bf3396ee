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
// FlushData and FinishFile: 0, kFileError when the file could not take
// the data, or this when the user asked to abort. What the protocol sends
// then is its receiver's to send.
inline constexpr int kAborted = -2;

void ParseFileInfo(ResidentImage& im);
int PrepareOutputFile(ResidentImage& im);
// Hands DataBuffer's DataCount bytes to the write-behind buffer, which is
// written out once it is full enough or FlushRequest asks for it. After an
// abort nothing more reaches the file: what waits in memory is dropped.
int FlushData(ResidentImage& im);
// The status block's reason for a file call that failed: a short write is
// a full disk, a call failed by INT 24h on a write-protected disk is that,
// anything else a failed write with its DOS error.
void NoteFileFailure(ResidentImage& im, const DosFile& f);
// FlushData with the write buffer written out in any case.
int FinishFile(ResidentImage& im);
int32_t SecondsOfDay();
void ComputeRate(ResidentImage& im);

}  // namespace bkr
