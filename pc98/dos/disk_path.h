// The way file data take to the disk. DOS stages what a transfer does at
// the host (a write, a read, a new file, ...), puts the transfer to the
// disk BIOS (INT 1Bh, through the vector table, so that hooks see every
// call) and answers a failed call through whatever INT 24h handler is
// installed; the BIOS's side carries the staged job out when the call goes
// through, after the disk model's time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc98/dos/drives.h"
#include "pc98/dos/file_table.h"
#include "platform/types.h"

namespace pc98 {
class Machine;
}

namespace pc98::dos {

// INT 24h: AH bits and answers.
inline constexpr uint8_t kCritWrite = 0x01;
inline constexpr uint8_t kCritAreaDirectory = 0x04;
inline constexpr uint8_t kCritAreaData = 0x06;
inline constexpr uint8_t kCritFailAllowed = 0x08;
inline constexpr uint8_t kCritRetryAllowed = 0x10;
inline constexpr uint8_t kCritIgnoreAllowed = 0x20;
inline constexpr uint8_t kCritNotDisk = 0x80;
inline constexpr uint8_t kCritIgnore = 0;
inline constexpr uint8_t kCritRetry = 1;
inline constexpr uint8_t kCritAbort = 2;
inline constexpr uint8_t kCritFail = 3;
inline constexpr uint8_t kErrorWriteProtect = 0x00;  // DI of INT 24h

// Disk BIOS (INT 1Bh) functions and results.
inline constexpr uint8_t kDiskWriteData = 0x05;
inline constexpr uint8_t kDiskReadData = 0x06;
inline constexpr uint8_t kDiskNotWritable = 0x70;

struct CriticalErrorRecord {
    uint8_t ah;
    uint8_t answer;
};

// What a transfer does at the host, and how that went.
struct DiskJob {
    enum class Kind { Write, Read, Create, Truncate, Unlink, Stamp, Nothing };
    Kind kind = Kind::Nothing;
    OpenFile* file = nullptr;
    uint32_t offset = 0;  // Write, Read, Truncate
    uint16_t count = 0;   // Write, Read: through the transfer buffer
    std::string path = {};  // Create, Unlink
    uint16_t done = 0;
    bool ok = false;
};

class DiskPath {
public:
    DiskPath(Machine& machine, Drives& drives) : machine_(machine), drives_(drives) {}

    // Puts `job` to the disk BIOS for `drive`. An error goes to INT 24h,
    // whose answer DOS follows: Retry calls again, Ignore carries on as if
    // the transfer had been done (`ignored`), Fail (and Abort) give false.
    bool Transfer(DiskJob& job, int drive, bool write, uint8_t area, bool& ignored);

    // The disk BIOS's side of a call: the disk model's time, then the job.
    void PerformDiskTransfer(platform::Regs& regs);

    const std::vector<CriticalErrorRecord>& critical_errors() const { return critical_errors_; }
    uint64_t disk_calls() const { return disk_calls_; }

private:
    uint8_t RaiseCriticalError(uint8_t ah, int drive, uint8_t code);
    void Perform(DiskJob& job);

    Machine& machine_;
    Drives& drives_;
    DiskJob* staged_ = nullptr;  // the job of the call in progress
    std::vector<CriticalErrorRecord> critical_errors_;
    uint64_t disk_calls_ = 0;
};

}  // namespace pc98::dos
