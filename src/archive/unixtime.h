// Unix times as the DOS date and time stamps archive entries carry, for the
// formats that store Unix times (GZIP, TAR, LZH level 2, ARJ made on Unix).
#pragma once

#include <cstdint>

// The local DOS stamp (time low word, date high word) of Unix time `t`.
// With `daylight` the zone's summer time applies where it is in force at
// `t`; without it the zone's standard offset alone. Times before 1980 give
// 1980-01-01 00:00, times after 2107 the last stamp of 2107.
uint32_t UnixTimeToDosTime(int64_t t, bool daylight);
