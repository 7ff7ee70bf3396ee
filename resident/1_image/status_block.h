// BKR's status block: how the last (or the running) download stands, in
// one fixed layout at a fixed place of BKR's data segment, so that whoever
// watches the machine reads it through memory, whichever build of BKR runs.
//
// Finding it: the resident copy's PSP holds its data segment in the word at
// 7Eh (start-up writes it there), and the block starts at offset 0010h of
// that segment with the magic "BKRS". Every field is little-endian; names
// are ASCIIZ Shift-JIS. Fields only grow at the end; Version counts that.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bkr {

inline constexpr uint16_t kPspDataSegmentWord = 0x7E;
inline constexpr uint16_t kStatusBlockOffset = 0x0010;
// The data segment's fixed area ends here; the find area (dos_file.h) lies
// in it after the status block.
inline constexpr uint16_t kFindAreaOffset = 0x01D4;
inline constexpr uint16_t kFixedAreaEnd = 0x0200;
inline constexpr uint8_t kStatusMagic[4] = {'B', 'K', 'R', 'S'};
inline constexpr uint8_t kStatusVersion = 3;

// How the download ended (Outcome).
enum class DownloadOutcome : uint8_t {
    None = 0,       // no download has ended yet
    Completed = 1,  // a completed batch or file (skipped files included)
    Failed = 2,     // cancelled, aborted or failed: Reason says why
    Nothing = 3,    // ended without receiving or skipping a file
};

// Why a download did not complete (Reason). Detail refines a few of them.
enum class EndReason : uint8_t {
    None = 0,
    SenderCancelled = 1,  // the far end sent its cancel sequence
    Aborted = 2,          // the abort chord or control request R
    CarrierLost = 3,      // the far end hung up
    DiskFull = 4,         // a short write
    WriteProtected = 5,   // the disk refused the write (INT 24h)
    WriteFailed = 6,      // a file could not be created, opened or written; Detail: DOS error
    Refused = 7,          // the receiver refused the file (Quick Van); Detail: RefusalKind
    TooManyErrors = 8,    // the line was too bad, or the sender stopped answering
    ProtocolError = 9,    // the sender said something the protocol does not allow here
    SendBlocked = 10,     // the line took no byte of BKR's for the whole wait (CTS off)
};

enum class RefusalKind : uint8_t {
    None = 0,
    Exists = 1,      // a file of that name, not smaller than the one announced
    UnsafeName = 2,  // a name that would leave the folder or overwrite the log
    CannotCreate = 3,
    NoFreeName = 4,  // every NAME~N this download could store it under is taken
};

// Which build of BKR the block belongs to (Build).
enum class BkrBuild : uint8_t {
    Unknown = 0,
    Native = 1,    // built into the host program that simulates the machine
    RealMode = 2,  // BKR.EXE, real-mode x86 code
};

// What happened to one file (FileEvent::Kind).
enum class FileEventKind : uint8_t {
    None = 0,
    Started = 1,       // the file is being received
    Skipped = 2,       // a file of that name exists and is kept (ZModem skip)
    Renamed = 3,       // stored under another name than the sender's (before its Started or Resumed)
    UnsafeSkipped = 4, // a name that is unsafe (a path, the log's own name)
    Resumed = 5,       // an existing file is continued
    NoFreeName = 6,    // skipped: every NAME~N it could be stored under is taken
};

#pragma pack(push, 1)
struct FileEvent {
    uint8_t Kind;             // FileEventKind
    uint8_t Reserved;
    uint16_t FileNumber;      // the file's number in the download, from 1
    uint8_t StoredName[13];   // 8.3, as stored
    uint8_t SenderName[47];   // as the sender gave it, cut
};
static_assert(sizeof(FileEvent) == 64);

inline constexpr int kFileEventSlots = 4;
inline constexpr int kStatusStacks = 3;

struct StatusBlock {
    uint8_t Magic[4];          // 00 "BKRS"
    uint8_t Version;           // 04
    uint8_t Busy;              // 05 1 while a download runs
    uint8_t Protocol;          // 06 ProtocolCode of the running or last download
    uint8_t Outcome;           // 07 DownloadOutcome
    uint8_t Reason;            // 08 EndReason
    uint8_t Detail;            // 09 RefusalKind, or a DOS error code
    uint8_t TaskRunning;       // 0A 1 while the task has the processor
    uint8_t Build;             // 0B BkrBuild (version 2)
    uint16_t SwitchCount;      // 0C task switches so far, either way (wraps)
    uint16_t DownloadCount;    // 0E downloads started (wraps)
    uint16_t FileNumber;       // 10 the current file's number, from 1
    uint16_t ErrorCount;       // 12 errors so far in this download
    uint16_t LogLines;         // 14 log lines written (wraps)
    uint16_t EventCount;       // 16 file events of this download so far; the last ones are in Events
    uint32_t Received;         // 18 bytes of the current file received so far
    uint32_t Announced;        // 1C its size as announced (0: unknown)
    uint32_t ResumedAt;        // 20 where it was continued from
    uint8_t StoredName[13];    // 24 the current file, 8.3 as stored
    uint8_t Reserved31[3];     // 31
    // The stacks BKR runs its code on, [low, high) offsets in its data
    // segment (none for a build whose stacks are elsewhere).
    uint16_t StackLow[kStatusStacks];   // 34
    uint16_t StackHigh[kStatusStacks];  // 3A
    // Version 2. What the download lost beside its outcome: log lines
    // that could not be written (the first one's cause, EndReason DiskFull,
    // WriteProtected or WriteFailed with its DOS error, and the last one's
    // file), and files of the batch that were not received for their names.
    uint8_t LogReason;         // 40 EndReason
    uint8_t LogDetail;         // 41 a DOS error code
    uint16_t LogLinesLost;     // 42
    uint16_t UnsafeNames;      // 44 FileEventKind UnsafeSkipped, counted
    uint16_t NoFreeNames;      // 46 FileEventKind NoFreeName, counted
    uint8_t LogLostName[13];   // 48 8.3, as stored
    uint8_t Reserved55[0x2B];  // 55
    FileEvent Events[kFileEventSlots];  // 80 slot EventCount % 4 is the next one
    // Version 3. The folder the download writes into, as it took it at its
    // start (ending in a backslash); empty until then. 68 bytes hold the
    // longest folder DOS has: "D:\", 63 characters, a backslash, NUL.
    uint8_t DownloadFolder[0x44];  // 180
};
#pragma pack(pop)

static_assert(offsetof(StatusBlock, Received) == 0x18);
static_assert(offsetof(StatusBlock, StackLow) == 0x34);
static_assert(offsetof(StatusBlock, LogReason) == 0x40);
static_assert(offsetof(StatusBlock, LogLostName) == 0x48);
static_assert(offsetof(StatusBlock, Events) == 0x80);
static_assert(offsetof(StatusBlock, DownloadFolder) == 0x180);
static_assert(sizeof(StatusBlock) == 0x1C4);
static_assert(kStatusBlockOffset + sizeof(StatusBlock) <= kFindAreaOffset);
static_assert(kFindAreaOffset + 43 <= kFixedAreaEnd, "the find area is a DTA of 43 bytes");

}  // namespace bkr
