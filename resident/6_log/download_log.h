// The download log: one line per received file appended to "DWLOG.BKR" in
// the download directory.
#pragma once

#include <cstdint>

#include "resident/1_image/pstring.h"
#include "resident/1_image/transfer_state.h"
#include "resident/5_files/file_handling.h"

namespace bkr {

// The line of the file just received. Its data are all on the disk by
// now (the receivers write them out first, as only they know what to send
// when an abort stops the write), so FileSize is what the file holds.
void WriteLogLine(const FileHandling& h, const TransferRequest& request, bool quick_van);
// The number in decimal, at least two characters.
PString TwoDigits(uint16_t n);
// The line as WriteLogLine writes it (without CR LF), for the date and time
// given; a Quick Van file has "--" for its error count.
PString BuildLogLine(const FileState& f, const TransferRequest& request, bool quick_van, uint16_t year,
                     uint16_t month, uint16_t day, uint16_t hour, uint16_t minute, uint16_t second);

}  // namespace bkr
