// Unix time to DOS stamp through the C library's zone rules.
#include "archive/unixtime.h"

#include "shared/numdate.h"

#include <ctime>

uint32_t UnixTimeToDosTime(int64_t t, bool daylight) {
    constexpr int64_t kFirst = 315532800;   // 1980-01-01 UTC, less a day of zones
    constexpr int64_t kLast = 4354819199LL; // 2107-12-31 23:59:59 UTC, plus a day
    if (t < kFirst - 86400)
        t = kFirst - 86400;
    if (t > kLast + 86400)
        t = kLast + 86400;
    time_t sec = time_t(t);
    tm local{};
    if (!localtime_r(&sec, &local))
        return PackDosDateTime(TDosTimeParts{});
    if (!daylight && local.tm_isdst > 0) {
        // The standard offset is the summer one less the zone's step, which
        // is an hour wherever the C library keeps such rules.
        time_t shifted = time_t(t + local.tm_gmtoff - 3600);
        tm standard{};
        if (gmtime_r(&shifted, &standard) == nullptr)
            return PackDosDateTime(TDosTimeParts{});
        local = standard;
    }
    return DosStampFromTm(local);
}
