#include "resident/1_image/download_status.h"

namespace bkr {

namespace {

// An ASCIIZ copy cut to fit, a double-byte character never split.
void CopyName(const PString& name, uint8_t* out, int size) {
    int n = 0;
    for (int i = 0; i < name.length;) {
        const int width = IsShiftJisLead(name.ch[i]) && i + 1 < name.length ? 2 : 1;
        if (n + width > size - 1) break;
        for (int k = 0; k < width; ++k) out[n++] = name.ch[i + k];
        i += width;
    }
    while (n < size) out[n++] = 0;
}

}  // namespace

void ResetDownloadStatus(StatusBlock& s) {
    s.Reason = static_cast<uint8_t>(EndReason::None);
    s.Detail = 0;
    s.FileNumber = 0;
    s.ErrorCount = 0;
    s.EventCount = 0;
    s.Received = 0;
    s.Announced = 0;
    s.ResumedAt = 0;
    s.StoredName[0] = 0;
    s.LogReason = static_cast<uint8_t>(EndReason::None);
    s.LogDetail = 0;
    s.LogLinesLost = 0;
    s.UnsafeNames = 0;
    s.NoFreeNames = 0;
    s.LogLostName[0] = 0;
    s.DownloadFolder[0] = 0;
}

void NoteDownloadFolder(StatusBlock& s, const PString& folder) {
    CopyName(folder, s.DownloadFolder, sizeof s.DownloadFolder);
}

void NoteEndReason(StatusBlock& s, EndReason reason, uint8_t detail) {
    if (s.Reason != static_cast<uint8_t>(EndReason::None)) return;
    s.Reason = static_cast<uint8_t>(reason);
    s.Detail = detail;
}

void NoteFileStart(StatusBlock& s) {
    ++s.FileNumber;
    s.Received = 0;
    s.Announced = 0;
    s.ResumedAt = 0;
    s.StoredName[0] = 0;
}

void NoteStoredName(StatusBlock& s, const PString& stored) {
    CopyName(stored, s.StoredName, sizeof s.StoredName);
}

void NoteResumedAt(StatusBlock& s, int32_t offset) { s.ResumedAt = static_cast<uint32_t>(offset); }

void CountError(StatusBlock& s, FileState& file) {
    ++file.ErrorCount;
    ++s.ErrorCount;
}

void NoteFileEvent(StatusBlock& s, FileEventKind kind, const PString& sender, const PString& stored) {
    FileEvent& e = s.Events[s.EventCount % kFileEventSlots];
    e.Kind = static_cast<uint8_t>(kind);
    e.Reserved = 0;
    e.FileNumber = s.FileNumber;
    CopyName(stored, e.StoredName, sizeof e.StoredName);
    CopyName(sender, e.SenderName, sizeof e.SenderName);
    ++s.EventCount;
}

void NoteFileDropped(StatusBlock& s, FileEventKind kind, const PString& sender, const PString& stored) {
    NoteFileEvent(s, kind, sender, stored);
    if (kind == FileEventKind::NoFreeName) {
        ++s.NoFreeNames;
    } else {
        ++s.UnsafeNames;
    }
}

void NoteLogLine(StatusBlock& s) { ++s.LogLines; }

void NoteLogLost(StatusBlock& s, EndReason reason, uint8_t detail, const PString& stored) {
    if (s.LogLinesLost++ == 0) {
        s.LogReason = static_cast<uint8_t>(reason);
        s.LogDetail = detail;
    }
    CopyName(stored, s.LogLostName, sizeof s.LogLostName);
}

}  // namespace bkr
