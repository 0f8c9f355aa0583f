// Numbers, DOS date and time stamps and their display texts: sizes with the
// thousands separator, dates and times in the order and with the separators of
// WIN.INI [intl], parsing typed dates and times, file-time comparison with the
// tolerances that copying between file systems needs, transfer-rate and
// remaining-time texts, and the conversions between full-resolution file
// times and DOS stamps.
//
// A DOS stamp is 32 bits: the time in the low word (bits 11-15 hour, 5-10
// minute, 0-4 seconds / 2) and the date in the high word (bits 9-15 year -
// 1980, 5-8 month, 0-4 day). It holds the local time.
#pragma once

#include "platform/core/settings.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

struct TDosTimeParts {
    uint16_t year = 1980;
    uint16_t month = 1;
    uint16_t day = 1;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    bool operator==(const TDosTimeParts &) const = default;
};

// [Configuration] ShowAMPM (default off): times are shown on a 12-hour clock
// ("a"/"p" appended).
extern SwitchSetting ShowAMPM;
// [Configuration] 1hourdif (default off): file times exactly one hour apart
// count as equal.
extern SwitchSetting OneHourDiff;

bool IsLeapYear(int year);
// Clamps to +-2,147,483,647 (never -2,147,483,648).
int32_t ClampInt64ToLong(int64_t value);
// The same bounds; values between them truncated toward zero; NaN gives 0.
int32_t ClampRealToLong(double value);
// A decimal number (blanks around it allowed, "." or the [intl] decimal
// separator); anything else gives 0.
double TextToReal(std::string_view text);
int64_t JoinInt64(uint32_t low, uint32_t high);

// Digits grouped by threes with the [intl] thousands separator ("1,234,567");
// an empty separator writes the number plainly.
std::string FormatInt64Grouped(int64_t value);
std::string FormatLongGrouped(int32_t value);

TDosTimeParts UnpackDosDateTime(uint16_t date, uint16_t time);
uint32_t PackDosDateTime(const TDosTimeParts &parts);
inline uint16_t DosDateOf(uint32_t stamp) {
    return uint16_t(stamp >> 16);
}
inline uint16_t DosTimeOf(uint32_t stamp) {
    return uint16_t(stamp & 0xFFFF);
}

// A typed date in the [intl] idate order (0 month-day-year, 1 day-month-year,
// 2 year-month-day), fields ended by any one non-digit; a two-digit year below
// 80 is 20xx, 80-99 is 19xx. Returns the stamp with time 0, or -1 when the
// text does not begin with a digit or the date cannot be stored in a stamp
// (year outside 1980-2107, month above 12, day above 31).
int64_t ParseDateText(std::string_view text);
// The pattern ParseDateText reads a typed date in now, as a hint for the user:
// "MM/dd/yyyy", "dd/MM/yyyy" or "yyyy/MM/dd" after [intl] idate, with the
// [intl] sdate separator in place of "/".
std::string DateTextPattern();
// A typed time "h:m[:s]" with an optional trailing "a"/"p"/"am"/"pm"; returns
// the DOS time word, or -1 when the text does not begin with a digit or a
// field is out of range.
int32_t ParseTimeText(std::string_view text);
std::string FormatDosDate(uint32_t stamp, bool fourDigitYear);
std::string FormatDosTime(uint32_t stamp, bool withSeconds);
// The same for any date and time (a year outside a stamp's range too).
std::string FormatDateParts(const TDosTimeParts &parts, bool fourDigitYear);
std::string FormatTimeParts(const TDosTimeParts &parts, bool withSeconds);
// Forgets the cached [intl] separators so the next call reads them again.
void ResetIntlCache();

// 1 when A is newer, -1 when older, 0 when equal within 2 seconds (or, with
// OneHourDiff, exactly one hour apart within the same year).
int CompareDosTimes(uint16_t dateA, uint16_t timeA, uint16_t dateB, uint16_t timeB);
// Moves a stamp by -23..23 hours, carrying into the day, month and year.
void AddHoursToDosTime(uint32_t &stamp, int hours);

// "512 bytes/s" below 1000, else "12.3 kbytes/s".
std::string FormatTransferRate(int64_t bytesPerSecond);
// Remaining time, smoothed against the previous estimate so the text does not
// jump: "45 s", "3 m", "1:02 h"; empty for an estimate <= 0 or >= 2^31-1.
std::string FormatRemainingTime(int64_t estimate, int64_t previous);
// WIN.INI [intl] iMeasure is 1 (inches).
bool UsesInches();

// Full-resolution times. A DOS stamp is the local time, clamped to the range a
// stamp can hold (1980-01-01 00:00:00 to 2107-12-31 23:59:58); odd seconds
// round down. A file time counts 100 ns since 1601-01-01 UTC.
uint32_t TimespecToDosStamp(const timespec &ts);
// The same for a broken-down time (years outside 1980-2107 clamped).
uint32_t DosStampFromTm(const tm &local);
// Local date and time of a moment in nanoseconds since 1970-01-01 UTC, not
// clamped (1975 stays 1975); false when the C library cannot break it down.
bool LocalTimeParts(int64_t ns, TDosTimeParts &parts);
timespec DosStampToTimespec(uint32_t stamp);
int64_t TimespecToFileTime(const timespec &ts);
timespec FileTimeToTimespec(int64_t fileTime);
