// Windows: the local clock.
#include <windows.h>

#include "platform/platform.h"

// ---- Local clock -----------------------------------------------------------------------

void NativeLocalDateTime(LocalDateTime* now)
{
    SYSTEMTIME local;
    GetLocalTime(&local);
    now->year = local.wYear;
    now->month = local.wMonth;
    now->dayOfWeek = local.wDayOfWeek;
    now->day = local.wDay;
    now->hour = local.wHour;
    now->minute = local.wMinute;
    now->second = local.wSecond;
    now->milliseconds = local.wMilliseconds;
}

// No time zone is applied: the result counts 100-nanosecond steps from 1601 on the local clock,
// not in UTC.
int64_t LocalDateTimeToFileTime(const LocalDateTime& when)
{
    // Filled by position, so the order must stay SYSTEMTIME's own, with the weekday before the
    // day.
    SYSTEMTIME local = {when.year, when.month,  when.dayOfWeek, when.day,
                        when.hour, when.minute, when.second,    when.milliseconds};
    FILETIME stamp = {0, 0};
    SystemTimeToFileTime(&local, &stamp);
    // Widened before the shift, which a 32-bit value could not take: high 1 and low 5 give
    // 4294967301.
    return static_cast<int64_t>((static_cast<uint64_t>(stamp.dwHighDateTime) << 32) | stamp.dwLowDateTime);
}
