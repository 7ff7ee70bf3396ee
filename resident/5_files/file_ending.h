// How a file received in blocks ends: the fill of its last block dropped
// where the sender announced the size, the tail of an older, longer file of
// the same name cut off, and the stamp for files the sender gave no time.
#pragma once

#include <cstdint>

#include "resident/5_files/file_handling.h"

namespace bkr {

// Today's date and the time of day as DOS packs them (date in the high word).
int32_t CurrentDosDateTime();

// Drops what was received past `size` bytes: from HoldBuffer, from the
// write buffer and, if it is already written, from the file. A size of 0
// counts as none announced.
void DropBeyond(const FileHandling& h, int32_t size);

// Cuts the file where the received data end (what HoldBuffer still holds
// included) if an older file of that name was longer.
void CutStaleTail(const FileHandling& h);

}  // namespace bkr
