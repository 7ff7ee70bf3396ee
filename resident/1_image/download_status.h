// What the status block tells of the running download, kept where the
// facts are known: why it did not complete, the current file, the errors,
// and the last few file events. Each update is a few stores.
#pragma once

#include <cstdint>

#include "resident/1_image/pstring.h"
#include "resident/1_image/status_block.h"
#include "resident/1_image/transfer_state.h"

namespace bkr {

// A new download: nothing known of it yet.
void ResetDownloadStatus(StatusBlock& s);
// Why the download does not complete. The first cause is the one kept: a
// failed write followed by the cancel sequence is a failed write.
void NoteEndReason(StatusBlock& s, EndReason reason, uint8_t detail = 0);
// The folder the download writes into, once it has started.
void NoteDownloadFolder(StatusBlock& s, const PString& folder);
// The next file of the download: its number, nothing received yet.
void NoteFileStart(StatusBlock& s);
// The current file's name as it is stored (8.3).
void NoteStoredName(StatusBlock& s, const PString& stored);
void NoteResumedAt(StatusBlock& s, int32_t offset);
// One more error of the line, counted for the log and the block alike.
void CountError(StatusBlock& s, FileState& file);
// One more entry in the ring of file events.
void NoteFileEvent(StatusBlock& s, FileEventKind kind, const PString& sender, const PString& stored);
// A file of the batch that is not received for its name: the event, and
// the count of its kind (UnsafeSkipped or NoFreeName).
void NoteFileDropped(StatusBlock& s, FileEventKind kind, const PString& sender, const PString& stored);
// After each line appended to the download log.
void NoteLogLine(StatusBlock& s);
// A log line that could not be written, for the file stored as `stored`;
// the first one's cause is kept.
void NoteLogLost(StatusBlock& s, EndReason reason, uint8_t detail, const PString& stored);

}  // namespace bkr
