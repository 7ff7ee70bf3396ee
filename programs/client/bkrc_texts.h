// The texts BKRC prints, as the Shift-JIS (CP932) bytes they are, each
// ended by the '$' of the DOS print-string function. BKRC speaks as BKR
// does and prints BKR's own texts where they say the same (resident/8_program/texts.h).
#pragma once

#include <cstdint>

namespace programs {

extern const uint8_t kBkrcUsageText[];
extern const uint8_t kBkrcIdleText[];
extern const uint8_t kBkrcBusyText[];
extern const uint8_t kBkrcStartedText[];
extern const uint8_t kBkrcRefusedText[];
extern const uint8_t kBkrcHostText[];
extern const uint8_t kBkrcPathText[];
extern const uint8_t kBkrcVanLimitText[];
extern const uint8_t kBkrcAbortText[];
extern const uint8_t kBkrcNotBusyText[];
extern const uint8_t kBkrcBadArgumentText[];

}  // namespace programs
