// The little the language run time does around the program: at start it
// puts its own divide-error and overlay handlers on INT 00h and INT 3Fh, and
// on a normal exit it puts the saved ones back. A program that stays
// resident does that itself (its exit code never runs).
#pragma once

#include <cstdint>

namespace bkr {

struct ResidentImage;

void RuntimeStart(ResidentImage& im);
void RuntimeRestoreVectors(ResidentImage& im);
// Restores the vectors and ends the program (INT 21h AH=4Ch).
void RuntimeExit(ResidentImage& im, uint8_t exit_code);

}  // namespace bkr
