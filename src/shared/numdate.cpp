// Numbers, DOS stamps and their texts. The [intl] separators are read lazily
// and cached until ResetIntlCache; the date order for parsing is read on every
// call, since a user may change it between two typed dates.
#include "shared/numdate.h"

#include "platform/core/profile.h"
#include "shared/settingfiles.h"
#include "shared/strutil.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

// Affects output only: FormatTimeParts turns to the 12-hour clock and adds "a" or "p", while
// ParseTimeText takes either suffix whatever this says.
SwitchSetting ShowAMPM{ConfigKey("ShowAMPM"), false};
// Lets CompareDosTimes treat stamps of the same year that lie one hour apart as equal.
SwitchSetting OneHourDiff{ConfigKey("1hourdif"), false};

namespace {

// An unset member means "not read yet", which differs from a stored empty string. dateSep and
// dateOrder are filled together by DateSep.
struct IntlCache {
    std::optional<std::string> thousand; // empty: no grouping
    std::optional<std::string> dateSep;
    std::optional<int> dateOrder;
    std::optional<std::string> timeSep;
};
IntlCache g_intl;

// Separators are one character; a longer [intl] value keeps its first one.
std::string FirstChar(const std::string &s) {
    // Takes CharLenAt bytes rather than one, so a separator of several bytes is not cut in half.
    return s.empty() ? s : s.substr(0, CharLenAt(s, 0));
}

const std::string &ThousandSep() {
    if (!g_intl.thousand)
        g_intl.thousand = FirstChar(IntlString("sThousand"));
    return *g_intl.thousand;
}

const std::string &DateSep() {
    if (!g_intl.dateSep) {
        std::string s = FirstChar(IntlString("sdate"));
        g_intl.dateSep = s.empty() ? "." : s;
        g_intl.dateOrder = IntlInt("idate");
    }
    return *g_intl.dateSep;
}

int CachedDateOrder() {
    // Called for its side effect: it fills dateOrder, which would otherwise be dereferenced while
    // unset.
    DateSep();
    return *g_intl.dateOrder;
}

const std::string &TimeSep() {
    if (!g_intl.timeSep) {
        std::string s = FirstChar(IntlString("stime"));
        g_intl.timeSep = s.empty() ? ":" : s;
    }
    return *g_intl.timeSep;
}

std::string TwoDigits(unsigned v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

// Reads the run of digits at `pos` and steps over the one character that
// ends it; an empty field is 0.
unsigned ReadField(std::string_view text, size_t &pos) {
    unsigned v = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // Further digits are still consumed but no longer added, so v stays at or below 999999 and
        // cannot overflow; so large a value then fails the callers' range checks.
        if (v < 100000)
            v = v * 10 + unsigned(text[pos] - '0');
        ++pos;
    }
    if (pos < text.size())
        pos += CharLenAt(text, pos);
    return v;
}

int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && IsLeapYear(year))
        return 29;
    // A stamp's month field can hold 0 or 13 to 15; these give 31 instead of indexing outside the
    // table.
    return (month >= 1 && month <= 12) ? kDays[month - 1] : 31;
}

int SecondsOfDay(uint16_t time) {
    return (time >> 11) * 3600 + ((time >> 5) & 63) * 60 + (time & 31) * 2;
}

// Counts days from 1, so the result is one day more than the time elapsed since New Year. That
// cancels out when two results of the same year are subtracted, which is the only use made of it.
int64_t SecondsInYear(uint16_t date, uint16_t time) {
    TDosTimeParts p = UnpackDosDateTime(date, time);
    int64_t days = 0;
    for (int m = 1; m < p.month && m <= 12; ++m)
        days += DaysInMonth(p.year, m);
    return days * 86400 + int64_t(p.day) * 86400 + SecondsOfDay(time);
}

constexpr int64_t kFileTimeEpochOffset = 11644473600LL; // seconds 1601-01-01 .. 1970-01-01
constexpr int64_t kTicksPerSecond = 10000000LL;

} // namespace

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int32_t ClampInt64ToLong(int64_t value) {
    if (value > 2147483647LL)
        return 2147483647;
    // The lower limit is one above the smallest int32_t, so the result can be negated without
    // overflow.
    if (value < -2147483647LL)
        return -2147483647;
    return int32_t(value);
}

int32_t ClampRealToLong(double value) {
    // Must come first: NaN fails both comparisons below and would reach the cast, which is
    // undefined for it.
    if (std::isnan(value))
        return 0;
    if (value > 2147483647.0)
        return 2147483647;
    if (value < -2147483647.0)
        return -2147483647;
    return int32_t(value);
}

// The whole text has to be a number: "12abc" gives 0, as does empty text, so a caller cannot tell
// a bad text from a real zero.
double TextToReal(std::string_view text) {
    std::string s(text);
    while (!s.empty() && s.front() == ' ')
        s.erase(0, 1);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    // from_chars accepts only a point, whatever the locale. With "," as sDecimal, "1,5" becomes
    // "1.5" here.
    std::string dec = FirstChar(IntlString("sDecimal"));
    if (dec.size() == 1 && dec != ".")
        ReplaceChar(s, dec[0], '.');
    // from_chars refuses a leading plus sign.
    if (!s.empty() && s[0] == '+')
        s.erase(0, 1);
    if (s.empty())
        return 0;
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // The isfinite test is needed because from_chars also reads "inf" and "nan" successfully.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        return 0;
    return v;
}

int64_t JoinInt64(uint32_t low, uint32_t high) {
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 0 give 4294967296.
    return int64_t((uint64_t(high) << 32) | low);
}

std::string FormatInt64Grouped(int64_t value) {
    bool negative = value < 0;
    // Negating in unsigned arithmetic also works for the smallest int64_t, whose magnitude does
    // not fit the signed type.
    uint64_t mag = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    std::string digits = std::to_string(mag);
    const std::string &sep = ThousandSep();
    std::string out;
    if (sep.empty()) {
        out = digits;
    } else {
        // The first group takes the one to three digits left over: 1234567 has seven, so lead is 1
        // and the groups are 1, 234 and 567.
        size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
        out = digits.substr(0, lead);
        for (size_t i = lead; i < digits.size(); i += 3)
            out += sep + digits.substr(i, 3);
    }
    return negative ? "-" + out : out;
}

std::string FormatLongGrouped(int32_t value) {
    return FormatInt64Grouped(value);
}

// Splits the words by their bit fields (year 7, month 4, day 5; hour 5, minute 6, two-second steps
// 5) without checking ranges. Date 0x5A21 is 2025-01-01, and time 0x63C5 is 12:30:10.
TDosTimeParts UnpackDosDateTime(uint16_t date, uint16_t time) {
    TDosTimeParts p;
    p.year = uint16_t((date >> 9) + 1980);
    p.month = uint16_t((date >> 5) & 15);
    p.day = uint16_t(date & 31);
    p.hour = uint16_t(time >> 11);
    p.minute = uint16_t((time >> 5) & 63);
    p.second = uint16_t((time & 31) * 2);
    return p;
}

// The date goes in the high word, so stamps compared as unsigned numbers sort by time. An odd
// second is rounded down to the even one. The fields are not checked, so callers must keep them in
// range.
uint32_t PackDosDateTime(const TDosTimeParts &p) {
    uint32_t time = uint32_t(p.hour) * 2048 + uint32_t(p.minute) * 32 + p.second / 2;
    uint32_t date = uint32_t(p.year - 1980) * 512 + uint32_t(p.month) * 32 + p.day;
    return ((date & 0xFFFF) << 16) | (time & 0xFFFF);
}

// Returns a stamp with time word 0, or -1. The result is 64-bit because stamps from 2044 on have
// the top bit set and would turn negative in 32 bits.
int64_t ParseDateText(std::string_view text) {
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return -1;
    size_t pos = 0;
    unsigned a = ReadField(text, pos), b = ReadField(text, pos), c = ReadField(text, pos);
    unsigned day, month, year;
    // The separators typed do not matter, since ReadField steps over any one character; only idate
    // decides which number is which.
    switch (IntlInt("idate")) {
    case 0:
        month = a, day = b, year = c;
        break;
    case 1:
        day = a, month = b, year = c;
        break;
    default:
        year = a, month = b, day = c;
        break;
    }
    // Two-digit years run from 1980 to 2079: 79 becomes 2079 and 80 becomes 1980. A missing year
    // reads as 0 and so becomes 2000.
    if (year < 80)
        year += 2000;
    else if (year < 100)
        year += 1900;
    // A value that does not fit its field would spill into the next one.
    if (year < 1980 || year > 2107 || month > 12 || day > 31)
        return -1;
    TDosTimeParts p;
    p.year = uint16_t(year);
    p.month = uint16_t(month);
    p.day = uint16_t(day);
    p.hour = p.minute = p.second = 0;
    return PackDosDateTime(p);
}

std::string DateTextPattern() {
    // Read now like ParseDateText does, so the hint never tells another order.
    std::string sep = FirstChar(IntlString("sdate"));
    if (sep.empty())
        sep = ".";
    switch (IntlInt("idate")) {
    case 0:
        return "MM" + sep + "dd" + sep + "yyyy";
    case 1:
        return "dd" + sep + "MM" + sep + "yyyy";
    default:
        return "yyyy" + sep + "MM" + sep + "dd";
    }
}

int32_t ParseTimeText(std::string_view text) {
    bool pm = false, am = false;
    if (!text.empty()) {
        // Finds a lower-case "a", "p", "am" or "pm" at the end. ReadField yields 0 for fields
        // without digits, so "3p" is hour 3, then 15:00.
        char last = text.back();
        if (last == 'm' && text.size() > 1)
            last = text[text.size() - 2];
        pm = last == 'p';
        am = last == 'a';
    }
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return -1;
    size_t pos = 0;
    unsigned hour = ReadField(text, pos), minute = ReadField(text, pos),
             second = ReadField(text, pos);
    // Twelve is the special case of the 12-hour clock: "12p" stays 12 and "12a" becomes 0.
    if (pm && hour <= 11)
        hour += 12;
    else if (am && hour == 12)
        hour = 0;
    if (hour > 23 || minute > 59 || second > 59)
        return -1;
    return int32_t(hour * 2048 + minute * 32 + second / 2);
}

std::string FormatDosDate(uint32_t stamp, bool fourDigitYear) {
    return FormatDateParts(UnpackDosDateTime(DosDateOf(stamp), DosTimeOf(stamp)), fourDigitYear);
}

std::string FormatDosTime(uint32_t stamp, bool withSeconds) {
    return FormatTimeParts(UnpackDosDateTime(DosDateOf(stamp), DosTimeOf(stamp)), withSeconds);
}

// Uses the cached separator and order, so a changed setting shows only after ResetIntlCache,
// whereas ParseDateText sees it at once.
std::string FormatDateParts(const TDosTimeParts &p, bool fourDigitYear) {
    const std::string &sep = DateSep();
    std::string year = fourDigitYear ? std::to_string(p.year) : TwoDigits(p.year % 100);
    std::string month = TwoDigits(p.month), day = TwoDigits(p.day);
    switch (CachedDateOrder()) {
    case 0:
        return month + sep + day + sep + year;
    case 1:
        return day + sep + month + sep + year;
    default:
        return year + sep + month + sep + day;
    }
}

std::string FormatTimeParts(const TDosTimeParts &p, bool withSeconds) {
    const std::string &sep = TimeSep();
    unsigned hour = p.hour;
    bool afternoon = false;
    if (ShowAMPM) {
        // Taken before hour is changed below. Hour 0 is shown as 12 with "a", 12 as 12 with "p",
        // and 13 as 01 with "p".
        afternoon = hour > 11;
        if (hour == 0)
            hour = 12;
        else if (hour > 12)
            hour -= 12;
    }
    std::string out = TwoDigits(hour) + sep + TwoDigits(p.minute);
    if (withSeconds)
        out += sep + TwoDigits(p.second);
    if (ShowAMPM)
        out += afternoon ? "p" : "a";
    return out;
}

void ResetIntlCache() {
    // Destroys the cached strings, so references obtained from ThousandSep, DateSep or TimeSep
    // must not be kept across this call.
    g_intl = IntlCache{};
}

int CompareDosTimes(uint16_t dateA, uint16_t timeA, uint16_t dateB, uint16_t timeB) {
    // DOS times step by two seconds, so neighbouring steps count as equal, but only within one
    // date.
    if (dateA == dateB && std::abs(SecondsOfDay(timeA) - SecondsOfDay(timeB)) <= 2)
        return 0;
    uint32_t a = (uint32_t(dateA) << 16) | timeA, b = (uint32_t(dateB) << 16) | timeB;
    int result = a > b ? 1 : (a < b ? -1 : 0);
    // The years must match because SecondsInYear starts again each January. Within a year the test
    // also works across midnight, and the two-second tolerance still applies: 10:00:00 and
    // 11:00:02 are equal.
    if (result != 0 && OneHourDiff && (dateA >> 9) == (dateB >> 9)) {
        int64_t sa = SecondsInYear(dateA, timeA), sb = SecondsInYear(dateB, timeB);
        if (std::llabs(sa + 3600 - sb) <= 2 || std::llabs(sa - 3600 - sb) <= 2)
            return 0;
    }
    return result;
}

// Moves the date by at most one day, so hours should lie within -24 to 24. Adding 2 to 2024-02-29
// 23:00 gives h = 25, thus hour 1, and day 30 exceeds 29, so the result is 1 March 01:00.
void AddHoursToDosTime(uint32_t &stamp, int hours) {
    TDosTimeParts p = UnpackDosDateTime(DosDateOf(stamp), DosTimeOf(stamp));
    int h = int(p.hour) + hours;
    p.hour = uint16_t((h + 24) % 24);
    int day = p.day, month = p.month, year = p.year;
    if (h < 0)
        --day;
    else if (h > 23)
        ++day;
    if (day > DaysInMonth(year, month)) {
        day = 1;
        if (++month > 12) {
            month = 1;
            ++year;
        }
    } else if (day < 1) {
        if (--month < 1) {
            month = 12;
            --year;
        }
        // Needs the month and year already stepped back: from 1 March 2023 this gives 28.
        day = DaysInMonth(year, month);
    }
    // The seven year bits would wrap a step out of 1980-2107 round to the
    // other end; the stamp stops at the end of its range instead.
    if (year < 1980) {
        stamp = PackDosDateTime(TDosTimeParts{});
        return;
    }
    if (year > 2107) {
        stamp = PackDosDateTime(TDosTimeParts{2107, 12, 31, 23, 59, 58});
        return;
    }
    p.day = uint16_t(day);
    p.month = uint16_t(month);
    p.year = uint16_t(year);
    stamp = PackDosDateTime(p);
}

std::string FormatTransferRate(int64_t bytesPerSecond) {
    if (bytesPerSecond < 1000)
        return std::to_string(bytesPerSecond) + " bytes/s";
    // Adding 512 rounds to the nearest tenth: 1536 gives 15872 / 1024 = 15, shown as 1.5.
    int64_t tenths = (bytesPerSecond * 10 + 512) / 1024;
    std::string dec = FirstChar(IntlString("sDecimal"));
    if (dec.empty())
        dec = ".";
    return std::to_string(tenths / 10) + dec + std::to_string(tenths % 10) + " kbytes/s";
}

std::string FormatRemainingTime(int64_t estimate, int64_t previous) {
    if (estimate >= 2147483647LL || estimate <= 0)
        return {};
    int64_t t = estimate;
    // Damps jumps of more than 20 seconds so the display moves gradually. From previous 100 to
    // estimate 200, d is 100 and t becomes 1.118 * 100, cut to 111. Downwards, the maximum keeps t
    // from falling below the new estimate.
    if (previous != 0 && std::llabs(t - previous) > 20) {
        double d = std::floor(std::fabs(double(t) - double(previous)) * 100.0 / double(previous));
        if (d > 2) {
            if (previous >= t)
                t = std::max<int64_t>(t, int64_t((0.98 - (d - 2) * 0.0025) * double(previous)));
            else
                t = int64_t((1.02 + (d - 2) * 0.001) * double(previous));
        }
    }
    if (t < 60)
        return std::to_string(t) + " s";
    // Both parts round to the nearest minute from the same sum, so they carry together: 3570
    // seconds gives "1:00 h", not 60 minutes.
    int64_t m = ((t + 30) / 60) % 60, h = (t + 30) / 3600;
    if (h == 0)
        return std::to_string(m) + " m";
    return std::to_string(h) + ":" + TwoDigits(unsigned(m)) + " h";
}

bool UsesInches() {
    return IntlInt("iMeasure") == 1;
}

uint32_t TimespecToDosStamp(const timespec &ts) {
    time_t sec = ts.tv_sec;
    tm local{};
    if (!localtime_r(&sec, &local))
        return PackDosDateTime(TDosTimeParts{});
    return DosStampFromTm(local);
}

// Years outside the stamp's range are pinned to its ends, because the seven year bits would wrap.
uint32_t DosStampFromTm(const tm &local) {
    int year = local.tm_year + 1900;
    if (year < 1980)
        return PackDosDateTime(TDosTimeParts{});
    if (year > 2107)
        return PackDosDateTime(TDosTimeParts{2107, 12, 31, 23, 59, 58});
    TDosTimeParts p;
    p.year = uint16_t(year);
    p.month = uint16_t(local.tm_mon + 1);
    p.day = uint16_t(local.tm_mday);
    p.hour = uint16_t(local.tm_hour);
    p.minute = uint16_t(local.tm_min);
    p.second = uint16_t(local.tm_sec > 59 ? 58 : local.tm_sec); // a leap second stays in its minute
    return PackDosDateTime(p);
}

bool LocalTimeParts(int64_t ns, TDosTimeParts &parts) {
    // Whole seconds toward minus infinity: 1969-12-31 23:59:59.5 is still 59.
    int64_t sec = ns / 1000000000;
    // Division truncates toward zero, so -500000000 ns gives 0 with a negative remainder and has
    // to become second -1.
    if (ns % 1000000000 < 0)
        --sec;
    time_t t = time_t(sec);
    tm local{};
    // The year must fit uint16_t. Unlike the stamp functions, this one does not pin the year to
    // 1980-2107, and it leaves parts untouched on failure.
    if (!localtime_r(&t, &local) || local.tm_year + 1900 < 0 || local.tm_year + 1900 > 65535)
        return false;
    parts.year = uint16_t(local.tm_year + 1900);
    parts.month = uint16_t(local.tm_mon + 1);
    parts.day = uint16_t(local.tm_mday);
    parts.hour = uint16_t(local.tm_hour);
    parts.minute = uint16_t(local.tm_min);
    parts.second = uint16_t(local.tm_sec);
    return true;
}

timespec DosStampToTimespec(uint32_t stamp) {
    TDosTimeParts p = UnpackDosDateTime(DosDateOf(stamp), DosTimeOf(stamp));
    tm local{};
    local.tm_year = p.year - 1900;
    local.tm_mon = p.month - 1;
    local.tm_mday = p.day;
    local.tm_hour = p.hour;
    local.tm_min = p.minute;
    local.tm_sec = p.second;
    // Makes mktime work out whether daylight saving applies on that date; a fixed 0 would shift
    // summer times by an hour.
    local.tm_isdst = -1;
    timespec ts{};
    ts.tv_sec = mktime(&local);
    return ts;
}

int64_t TimespecToFileTime(const timespec &ts) {
    // File times count 100 ns ticks from 1601, so the Unix epoch becomes 116444736000000000.
    // Nanoseconds below a full tick are dropped.
    return (int64_t(ts.tv_sec) + kFileTimeEpochOffset) * kTicksPerSecond + ts.tv_nsec / 100;
}

timespec FileTimeToTimespec(int64_t fileTime) {
    int64_t sec = fileTime / kTicksPerSecond, rest = fileTime % kTicksPerSecond;
    // Keeps tv_nsec non-negative, as a timespec requires: file time -1 becomes one second earlier
    // plus 999999900 ns.
    if (rest < 0) {
        rest += kTicksPerSecond;
        --sec;
    }
    timespec ts{};
    ts.tv_sec = time_t(sec - kFileTimeEpochOffset);
    ts.tv_nsec = long(rest * 100);
    return ts;
}
