#include "resident/1_image/download_status.h"

#include "resident/1_image/resident_image.h"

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

void ResetDownloadStatus(ResidentImage& im) {
    StatusBlock& s = *im.Status;
    s.Reason = static_cast<uint8_t>(EndReason::None);
    s.Detail = 0;
    s.FileNumber = 0;
    s.ErrorCount = 0;
    s.EventCount = 0;
    s.Received = 0;
    s.Announced = 0;
    s.ResumedAt = 0;
    s.StoredName[0] = 0;
}

void NoteEndReason(ResidentImage& im, EndReason reason, uint8_t detail) {
    StatusBlock& s = *im.Status;
    if (s.Reason != static_cast<uint8_t>(EndReason::None)) return;
    s.Reason = static_cast<uint8_t>(reason);
    s.Detail = detail;
}

void NoteFileStart(ResidentImage& im) {
    StatusBlock& s = *im.Status;
    ++s.FileNumber;
    s.Received = 0;
    s.Announced = 0;
    s.ResumedAt = 0;
    s.StoredName[0] = 0;
}

void NoteStoredName(ResidentImage& im, const PString& stored) {
    CopyName(stored, im.Status->StoredName, sizeof im.Status->StoredName);
}

void NoteResumedAt(ResidentImage& im, int32_t offset) { im.Status->ResumedAt = static_cast<uint32_t>(offset); }

void CountError(ResidentImage& im) {
    ++im.Transfer.File.ErrorCount;
    ++im.Status->ErrorCount;
}

void NoteFileEvent(ResidentImage& im, FileEventKind kind, const PString& sender, const PString& stored) {
    StatusBlock& s = *im.Status;
    FileEvent& e = s.Events[s.EventCount % kFileEventSlots];
    e.Kind = static_cast<uint8_t>(kind);
    e.Reserved = 0;
    e.FileNumber = s.FileNumber;
    CopyName(stored, e.StoredName, sizeof e.StoredName);
    CopyName(sender, e.SenderName, sizeof e.SenderName);
    ++s.EventCount;
}

void NoteLogLine(ResidentImage& im) { ++im.Status->LogLines; }

}  // namespace bkr
