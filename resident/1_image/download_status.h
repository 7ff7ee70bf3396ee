// What the status block tells of the running download, kept where the
// facts are known: why it did not complete, the current file, the errors,
// and the last few file events. Each update is a few stores.
#pragma once

#include <cstdint>

#include "resident/1_image/pstring.h"
#include "resident/1_image/status_block.h"

namespace bkr {

struct ResidentImage;

// A new download: nothing known of it yet.
void ResetDownloadStatus(ResidentImage& im);
// Why the download does not complete. The first cause is the one kept: a
// failed write followed by the cancel sequence is a failed write.
void NoteEndReason(ResidentImage& im, EndReason reason, uint8_t detail = 0);
// The next file of the download: its number, nothing received yet.
void NoteFileStart(ResidentImage& im);
// The current file's name as it is stored (8.3).
void NoteStoredName(ResidentImage& im, const PString& stored);
void NoteResumedAt(ResidentImage& im, int32_t offset);
// One more error of the line, counted for the log and the block alike.
void CountError(ResidentImage& im);
// One more entry in the ring of file events.
void NoteFileEvent(ResidentImage& im, FileEventKind kind, const PString& sender, const PString& stored);
// After each line appended to the download log.
void NoteLogLine(ResidentImage& im);

}  // namespace bkr
