// The status line: 32 cells in the top-left corner of the text screen with
// the file name, the amount received, the file size (both in 128-byte
// units) and the name of the last frame or result.
//
//   cells 0-11 name, 12 blank, 13-18 received, 19 "/", 20-25 size, 26 blank,
//   27-31 frame name
#pragma once

#include <cstdint>

#include "resident/1_image/line_state.h"
#include "resident/1_image/pstring.h"
#include "resident/3_line/line_engine.h"

namespace bkr {

inline constexpr uint8_t kStatusAttribute = 0xC1;  // yellow, displayed

// Entry n names the code whose low byte plus 3 is n (mod 256); higher
// indexes show the last entry.
extern const char kFrameNameTable[24][6];

void ResetStatusLine(LineState& line);
void DrawStatusLine(const LineState& line);
void ShowFrameName(const LineEngine& e, uint16_t code);
void ShowFileName(const LineEngine& e, const PString& name);
void ShowReceivedSize(const LineEngine& e, int32_t bytes);
void ShowFileSize(const LineEngine& e, int32_t bytes);

// Six cells: the count in 128-byte units (a part unit counts whole),
// modulo 65,536, right-aligned with blanks.
void FormatBlocks(int32_t bytes, uint8_t out[6]);
// The standard Shift_JIS to JIS X 0208 conversion of one pair.
void ShiftJisToJis(uint8_t lead, uint8_t trail, uint8_t& j1, uint8_t& j2);

}  // namespace bkr
