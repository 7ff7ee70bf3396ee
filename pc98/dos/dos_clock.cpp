#include "pc98/dos/dos_clock.h"

#include <ctime>

namespace pc98::dos {

// The well-known days-from-civil conversion of the proleptic Gregorian
// calendar (eras of 400 years).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& year, unsigned& month, unsigned& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int64_t>(yoe) + era * 400 + (month <= 2);
}

uint32_t PackLocalTime(int64_t s) {
    int64_t days = s / 86400;
    int64_t rem = s % 86400;
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    int64_t y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    // The packed format holds 1980-2107.
    if (y < 1980) return (1u << 5 | 1u) << 16;
    if (y > 2107) return ((127u << 9) | (12u << 5) | 31u) << 16 | (23u << 11) | (59u << 5) | 29u;
    const uint32_t date = static_cast<uint32_t>(((y - 1980) << 9) | (m << 5) | d);
    const uint32_t time = static_cast<uint32_t>(((rem / 3600) << 11) | (((rem / 60) % 60) << 5) |
                                                ((rem % 60) / 2));
    return date << 16 | time;
}

int64_t UnpackLocalTime(uint16_t date, uint16_t time) {
    unsigned month = (date >> 5) & 15;
    unsigned day = date & 31;
    if (month < 1) month = 1;
    if (month > 12) month = 12;
    if (day < 1) day = 1;
    const int64_t days = DaysFromCivil(1980 + (date >> 9), month, day);
    return days * 86400 + (time >> 11) * 3600 + ((time >> 5) & 63) * 60 + (time & 31) * 2;
}

DosClock::DosClock(const EventClock& clock) : clock_(clock) {
    Set(static_cast<int64_t>(std::time(nullptr)) + kLocalOffsetSeconds);
}

void DosClock::Set(int64_t local_seconds) {
    base_local_nanos_ = local_seconds * kSecond - clock_.now();
}

int64_t DosClock::LocalNanos() const { return base_local_nanos_ + clock_.now(); }

platform::DosDate DosClock::Date() const {
    const int64_t s = LocalSeconds();
    const int64_t days = s / 86400;
    int64_t y;
    unsigned m, d;
    CivilFromDays(days, y, m, d);
    platform::DosDate out;
    out.year = static_cast<uint16_t>(y);
    out.month = static_cast<uint8_t>(m);
    out.day = static_cast<uint8_t>(d);
    out.weekday = static_cast<uint8_t>((days % 7 + 11) % 7);  // 1970-01-01 was a Thursday
    return out;
}

platform::DosTime DosClock::Time() const {
    const int64_t ns = LocalNanos();
    const int64_t s = ns / kSecond;
    const int64_t rem = s % 86400;
    platform::DosTime t;
    t.hour = static_cast<uint8_t>(rem / 3600);
    t.minute = static_cast<uint8_t>((rem / 60) % 60);
    t.second = static_cast<uint8_t>(rem % 60);
    t.hundredths = static_cast<uint8_t>((ns % kSecond) / (10 * kMillisecond));
    return t;
}

}  // namespace pc98::dos
