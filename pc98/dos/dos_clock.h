// The DOS clock: local time (UTC+9) that follows virtual time from a
// settable start, and the packed date and time of directory entries.
#pragma once

#include <cstdint>

#include "pc98/clock.h"
#include "platform/dos.h"

namespace pc98::dos {

inline constexpr int64_t kLocalOffsetSeconds = 9 * 3600;  // JST

// Days since 1970-01-01 <-> proleptic Gregorian date.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day);
void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day);

// Packed directory time (date in the high word) <-> local seconds since 1970.
uint32_t PackLocalTime(int64_t local_seconds);
int64_t UnpackLocalTime(uint16_t date, uint16_t time);

class DosClock {
public:
    explicit DosClock(const EventClock& clock);

    // From now on the clock reads `local_seconds` (seconds since 1970 in
    // local time) at the present virtual time.
    void Set(int64_t local_seconds);
    int64_t LocalNanos() const;
    int64_t LocalSeconds() const { return LocalNanos() / kSecond; }

    platform::DosDate Date() const;
    platform::DosTime Time() const;
    uint32_t Packed() const { return PackLocalTime(LocalSeconds()); }

private:
    const EventClock& clock_;
    int64_t base_local_nanos_ = 0;  // local time at virtual time 0
};

}  // namespace pc98::dos
