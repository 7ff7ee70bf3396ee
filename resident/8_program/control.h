// The control interface on INT 2Fh: the foreground program's requests to
// the resident copy.
#pragma once

#include <cstdint>

#include "platform/types.h"
#include "resident/1_image/pstring.h"

namespace bkr {

struct ResidentImage;

inline constexpr int kRequestStringLimit = 129;

void ControlHandler(ResidentImage& im, platform::Regs& r);
// Copies the caller's string at segment:offset, ended by NUL or CR, into
// `target`, at most 129 characters.
void CopyRequestString(uint16_t segment, uint16_t offset, PString& target);
void Uninstall(ResidentImage& im);

}  // namespace bkr
