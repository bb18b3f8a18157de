// POSIX systems (Linux): the local clock.
#include <ctime>

#include "platform/platform.h"
// ---- Local clock -----------------------------------------------------------------------

void NativeLocalDateTime(LocalDateTime* now)
{
    struct timespec stamp;
    clock_gettime(CLOCK_REALTIME, &stamp);
    // The seconds and, below, the milliseconds come from one reading, so they cannot straddle a
    // tick.
    time_t seconds = stamp.tv_sec;
    struct tm local;
    localtime_r(&seconds, &local);
    now->year = static_cast<uint16_t>(local.tm_year + 1900);
    now->month = static_cast<uint16_t>(local.tm_mon + 1);
    now->dayOfWeek = static_cast<uint16_t>(local.tm_wday);
    now->day = static_cast<uint16_t>(local.tm_mday);
    now->hour = static_cast<uint16_t>(local.tm_hour);
    now->minute = static_cast<uint16_t>(local.tm_min);
    // A leap second, 60, is told as 59.
    now->second = static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    now->milliseconds = static_cast<uint16_t>(stamp.tv_nsec / 1000000);
}

// Applies no time zone: local fields give a local count of 100-nanosecond units since 1601.
int64_t LocalDateTimeToFileTime(const LocalDateTime& when)
{
    // Days since 1970-01-01 of a proleptic Gregorian date (the civil-from-days inverse).
    int64_t y = static_cast<int64_t>(when.year) - (when.month <= 2 ? 1 : 0);
    // Rounds down below zero too: January of year 0 has y = -1, giving era -1 and yearOfEra 399.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yearOfEra = y - era * 400;
    // Years start in March, so that a leap day falls last and shifts no other month: January is
    // 10, February 11.
    int64_t monthIndex = when.month > 2 ? when.month - 3 : when.month + 9;
    int64_t dayOfYear = (153 * monthIndex + 2) / 5 + when.day - 1;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 1970-01-01 gives era 4 and dayOfEra 135080: 584388 + 135080 - 719468 = 0.
    int64_t days = era * 146097 + dayOfEra - 719468;
    int64_t seconds = days * 86400 + when.hour * 3600 + when.minute * 60 + when.second;
    const int64_t kSeconds1601To1970 = 11644473600LL;
    return (seconds + kSeconds1601To1970) * 10000000LL + static_cast<int64_t>(when.milliseconds) * 10000LL;
}
