// Dates: Julian day numbers to the Gregorian calendar, and the modification
// time ZModem and YMODEM senders send (octal seconds since 1970, UTC) to the
// packed DOS date and time in local time (UTC + 9 hours).
#pragma once

#include <cstdint>

#include "resident/1_image/pstring.h"

namespace bkr {

inline constexpr int32_t kJulianDay1970 = 2440588;
inline constexpr int32_t kLocalTimeOffset = 32400;  // nine hours

void JulianToDate(int32_t day_number, uint16_t& year, uint16_t& month, uint16_t& day);

// Times before 1980 become 1980-01-01 00:00:00 and times after 2107 become
// 2107-12-31 23:59:58, the ends of the packed range.
int32_t UnixOctalToDosTime(const PString& octal_digits);

// The packed form of a date and time (date in the high word).
int32_t PackDosDateTime(uint16_t year, uint16_t month, uint16_t day, uint16_t hour,
                        uint16_t minute, uint16_t second);

}  // namespace bkr
