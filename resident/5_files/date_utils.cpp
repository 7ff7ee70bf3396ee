/*
 * Turns a sender's octal time text into a packed DOS date and time. The digits become seconds, are
 * shifted to local time and held within the packable range, then split into a day number for
 * JulianToDate and a time of day for PackDosDateTime.
 */
#include "resident/5_files/date_utils.h"

namespace bkr {

namespace {
constexpr int64_t kSecondsPerDay = 86400;
// 1980-01-01 00:00:00 and 2107-12-31 23:59:59 local, in seconds since 1970.
constexpr int64_t kFirstPackable = 315532800;
constexpr int64_t kLastPackable = 4354819199;
}  // namespace

void JulianToDate(int32_t j, uint16_t& year, uint16_t& month, uint16_t& day) {
    const int32_t t = 4 * (j - 1721119) - 1;
    const int32_t c = t / 146097;
    const int32_t r = t % 146097;
    const int32_t u = r | 3;
    int32_t y = u / 1461;
    const int32_t v = u % 1461;
    const int32_t d = (v + 4) / 4;
    const int32_t w = 5 * d - 3;
    int32_t m = w / 153;
    const int32_t e = w % 153;
    // Years are counted from March here, so months 10 and 11 are January and February of the next
    // year. Day 2440588 arrives with y 69 and m 10 and leaves as 1970-01-01.
    if (m >= 10) {
        y += 1;
        m -= 12;
    }
    m += 3;
    day = static_cast<uint16_t>((e + 5) / 5);
    month = static_cast<uint16_t>(m);
    year = static_cast<uint16_t>(100 * c + y);
}

int32_t PackDosDateTime(uint16_t year, uint16_t month, uint16_t day, uint16_t hour,
                        uint16_t minute, uint16_t second) {
    const auto date = static_cast<uint16_t>((year - 1980) * 512 + month * 32 + day);
    const auto time = static_cast<uint16_t>(hour * 2048 + minute * 32 + second / 2);
    // From 2044 on the date's top bit is set, so the result is negative as a signed number.
    return static_cast<int32_t>(static_cast<uint32_t>(date) << 16 | time);
}

int32_t UnixOctalToDosTime(const PString& text) {
    // Sixty-four bits, saturating: a long text cannot overflow, and times
    // from 2038 on are what they say.
    int64_t s = 0;
    for (int i = 0; i < text.length; ++i) {
        if (s > kLastPackable) break;
        s = 8 * s + (text.ch[i] - 48);
    }
    s += kLocalTimeOffset;
    // The limits are local times, so they apply after the offset; an empty text gives 32400 and
    // ends up at 1980-01-01.
    if (s < kFirstPackable) s = kFirstPackable;
    if (s > kLastPackable) s = kLastPackable;
    uint16_t year, month, day;
    JulianToDate(static_cast<int32_t>(s / kSecondsPerDay + kJulianDay1970), year, month, day);
    int64_t rest = s % kSecondsPerDay;
    const auto hour = static_cast<uint16_t>(rest / 3600);
    rest %= 3600;
    const auto minute = static_cast<uint16_t>(rest / 60);
    const auto second = static_cast<uint16_t>(rest % 60);
    return PackDosDateTime(year, month, day, hour, minute, second);
}

}  // namespace bkr
