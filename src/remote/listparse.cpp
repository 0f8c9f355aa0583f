// The listing parsers of the server families, and the readers they share.
#include "remote/listparse.h"

#include "remote/listchars.h"

#include <algorithm>
#include <ctime>

namespace {

constexpr size_t npos = std::string_view::npos;

// Month names, entry i standing for month (i mod 12) + 1. The German and
// French rows hold only the names that differ; empty entries never match.
const char *const kMonths[36] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",    "JUL", "AUG", "SEP",
                                 "OCT", "NOV", "DEC", "",    "",    "M\xC4R", "",    "MAI", "",
                                 "",    "",    "",    "OKT", "",    "DEZ",    "",    "FEV", "MRZ",
                                 "AVR", "",    "JUI", "",    "",    "",       "",    "",    ""};

constexpr auto Up = ListUp;
constexpr auto IsDigit = ListIsDigit;
constexpr auto IsLetter = ListIsLetter;
constexpr auto IsBlank = ListIsBlank;
constexpr auto Upper = ListUpper;
bool StartsNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Up(s[i]) != Up(prefix[i]))
            return false;
    return true;
}
// Control characters and blanks at the end of a line are no part of a name.
std::string_view TrimLineEnd(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}
// Only the line break: a name may end in blanks.
std::string_view CutLineBreak(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == '\0'))
        s.remove_suffix(1);
    return s;
}
size_t SkipBlanks(std::string_view s, size_t pos) {
    while (pos < s.size() && IsBlank(s[pos]))
        ++pos;
    return pos;
}
// A run of digits at `pos` (at most 9, so that it fits); -1 when none.
int64_t Digits(std::string_view s, size_t &pos) {
    if (pos >= s.size() || !IsDigit(s[pos]))
        return -1;
    int64_t v = 0;
    size_t n = 0;
    while (pos < s.size() && IsDigit(s[pos])) {
        if (n++ < 18)
            v = v * 10 + (s[pos] - '0');
        ++pos;
    }
    return v;
}
// The next number at or after `pos`, skipping what is not a digit.
int64_t NextNumber(std::string_view s, size_t &pos) {
    while (pos < s.size() && !IsDigit(s[pos]))
        ++pos;
    return Digits(s, pos);
}
// A count of blocks as bytes; -1 for none or for a count no file can have.
int64_t BlocksToBytes(int64_t blocks, int64_t blockSize) {
    return blocks < 0 || blocks > (int64_t(1) << 50) ? -1 : blocks * blockSize;
}
void CopyName(ListingEntry &e, std::string_view name) {
    e.name.assign(name.substr(0, LISTING_NAME_MAX));
}
int FullYear(int64_t y) {
    if (y >= 100 && y < 200)
        return int(y + 1900);
    if (y >= 0 && y < 100)
        return int(y < 80 ? y + 2000 : y + 1900);
    return int(std::min<int64_t>(y, 9999));
}

bool IsMonthSeparator(char c, bool slashAndDot) {
    return c == ' ' || c == '\t' || c == ',' || c == '-' || (slashAndDot && (c == '.' || c == '/'));
}

// A month name standing as a date in an upper-cased text: its month, the
// position of the name and of the character after the name's word.
struct MonthHit {
    int month = 0;
    size_t at = npos;
    size_t after = npos;
};
// The month name that counts as a date and ends leftmost: not at the start,
// a separator on both sides, and a digit after at most three separators.
MonthHit FindDateMonth(std::string_view up, bool slashAndDot) {
    MonthHit best;
    for (int i = 0; i < 36; ++i) {
        const std::string_view name = kMonths[i];
        if (name.empty())
            continue;
        for (size_t at = up.find(name, 1); at != npos; at = up.find(name, at + 1)) {
            if (!IsMonthSeparator(up[at - 1], slashAndDot))
                continue;
            size_t after = at + name.size();
            if (after < up.size() && IsLetter(up[after]))
                ++after; // a four-letter month word ("SEPT", "JUNE")
            if (after >= up.size() || !IsMonthSeparator(up[after], slashAndDot))
                continue;
            size_t p = after;
            int seps = 0;
            while (p < up.size() && seps < 3 && IsMonthSeparator(up[p], slashAndDot)) {
                ++p;
                ++seps;
            }
            if (p >= up.size() || !IsDigit(up[p]))
                continue;
            if (best.at == npos || after < best.after)
                best = {i % 12 + 1, at, after};
            break; // later occurrences of this name end further right
        }
    }
    return best;
}

} // namespace

int GuessListingYear(int month, int day, const ListingToday &t) {
    const bool ahead = month > t.month + 1 || (month == t.month + 1 && day > 2) ||
                       (month == t.month && day > t.day + 2);
    return ahead ? t.year - 1 : t.year;
}

ListingToday ListingTodayNow() {
    const time_t now = time(nullptr);
    tm parts{};
    localtime_r(&now, &parts);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
}

int64_t MakeListingStamp(int year, int month, int day, int hour, int minute, int second) {
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 60 || second < 0 || second > 59)
        return -1;
    if (year < 1980) {
        year = 1980;
        month = 1;
        day = 1;
    }
    if (year > 2107)
        return -1;
    const uint32_t date = uint32_t((year - 1980) << 9 | month << 5 | day);
    const uint32_t time = uint32_t(hour << 11 | minute << 5 | second / 2);
    return int64_t(date << 16 | time);
}

int MonthAt(std::string_view upper, size_t pos) {
    if (pos + 3 > upper.size())
        return 0;
    for (int i = 0; i < 36; ++i) {
        const std::string_view name = kMonths[i];
        if (!name.empty() && upper.compare(pos, 3, name) == 0)
            return i % 12 + 1;
    }
    return 0;
}

bool ReadNumberField(std::string_view s, size_t &pos, int64_t &value) {
    size_t p = pos;
    const int64_t v = Digits(s, p);
    if (v < 0 || (p < s.size() && IsLetter(s[p])))
        return false;
    value = v;
    pos = std::min(p + 1, s.size());
    return true;
}

size_t FindUnixRightsField(std::string_view line, uint16_t &rights) {
    if (line.find_first_not_of(" -") == npos || line.size() < 10)
        return npos;
    static constexpr std::string_view kTypes = "-DLFBCP|";
    static constexpr std::string_view kLetters = "RWXRWXRWX";
    const size_t last = std::min<size_t>(line.size() - 10, 10);
    for (size_t i = 0; i <= last; ++i) {
        if (kTypes.find(Up(line[i])) == npos)
            continue;
        uint16_t bits = 0;
        bool valid = true;
        for (size_t k = 0; k < 9 && valid; ++k) {
            const char c = line[i + 1 + k];
            const char u = Up(c);
            if (c == '-')
                continue;
            if (u == kLetters[k] || (c == 's' || c == 't'))
                bits |= uint16_t(1u << (8 - k));
            valid = u == kLetters[k] || (k % 3 == 2 && (u == 'L' || u == 'S' || u == 'T'));
        }
        if (valid) {
            rights = bits;
            return i;
        }
        // A bracketed rights text: "[RWCEAFMS]" of at least six characters.
        size_t p = SkipBlanks(line, i + 1);
        if (p < line.size() && line[p] == '[') {
            const size_t close = line.find(']', p);
            if (close != npos && close - p + 1 >= 6) {
                const std::string_view inner = line.substr(p, close - p);
                if (inner.find(' ') == npos && inner.find('\t') == npos) {
                    rights = 0;
                    return i;
                }
            }
        }
    }
    return npos;
}

size_t LastWordName(std::string_view line, size_t &nameEnd) {
    line = TrimLineEnd(line);
    nameEnd = line.size();
    size_t blank = line.find_last_of(" \t");
    if (blank == npos)
        return 0;
    // "name -> target": the name is the word before the arrow.
    size_t b = blank;
    while (b > 0 && IsBlank(line[b - 1]))
        --b;
    if (b >= 2 && line.substr(b - 2, 2) == "->") {
        size_t e = b - 2;
        while (e > 0 && IsBlank(line[e - 1]))
            --e;
        const size_t start = line.find_last_of(" \t", e == 0 ? 0 : e - 1);
        nameEnd = e;
        return start == npos || start >= e ? 0 : start + 1;
    }
    return blank + 1;
}

size_t FindUnixName(std::string_view line, size_t &nameEnd, int &linkKind) {
    linkKind = 0;
    line = CutLineBreak(line);
    const std::string up = Upper(line);
    const MonthHit hit = FindDateMonth(up, false);
    if (hit.at == npos)
        return LastWordName(line, nameEnd);
    size_t p = hit.after;
    while (p < line.size() && IsMonthSeparator(line[p], false))
        ++p;
    if (!(hit.at >= 2 && line[hit.at - 2] == '.')) {
        Digits(line, p); // the day
        p = SkipBlanks(line, p);
    }
    // A time "hh:mm" or a year, perhaps followed by a time of day.
    const int64_t first = Digits(line, p);
    if (first >= 0 && p < line.size() &&
        (line[p] == ':' || (line[p] == '.' && p + 1 < line.size() && IsDigit(line[p + 1])))) {
        ++p;
        Digits(line, p);
        while (p < line.size() && line[p] == ':') { // seconds
            ++p;
            Digits(line, p);
        }
    } else if (line.size() - p > 5) {
        size_t q = SkipBlanks(line, p);
        const int64_t hour = Digits(line, q);
        if (hour >= 0 && hour < 25 && q < line.size() && (line[q] == ':' || line[q] == '.')) {
            ++q;
            const int64_t minute = Digits(line, q);
            if (minute >= 0 && minute < 60 && q < line.size() && IsBlank(line[q])) {
                ++q;
                if (q + 2 < line.size() &&
                    (StartsNoCase(line.substr(q), "AM ") || StartsNoCase(line.substr(q), "PM ")))
                    q += 3;
                p = q;
            }
        }
    }
    // One blank parts the date from the name; any further blank is the name's.
    if (p < line.size() && IsBlank(line[p]))
        ++p;
    nameEnd = line.size();
    const size_t arrow = line.find(" ->", p);
    if (arrow != npos) {
        nameEnd = arrow;
        std::string_view target = line.substr(arrow + 3);
        while (!target.empty() && IsBlank(target.front()))
            target.remove_prefix(1);
        const size_t slash = target.find_last_of('/');
        std::string_view lastPart = slash == npos ? target : target.substr(slash + 1);
        while (lastPart.starts_with(".."))
            lastPart.remove_prefix(2);
        linkKind = lastPart.find('.') != npos ? 1 : 2;
    }
    return std::min(p, nameEnd);
}

void ParseUnixDateSize(std::string_view text, int64_t &dateTime, int64_t &size,
                       const ListingToday &today) {
    const std::string up = Upper(text);
    const MonthHit hit = FindDateMonth(up, true);
    if (hit.at == npos) {
        // Column rule: links, owner, group (and a group number), then the size.
        size_t p = 0, field = 0;
        size_t skip = 3;
        std::string_view fields[5];
        while (field < 5) {
            p = SkipBlanks(text, p);
            if (p >= text.size())
                break;
            const size_t end = std::min(text.find_first_of(" \t", p), text.size());
            fields[field++] = text.substr(p, end - p);
            p = end;
        }
        if (field > 1 && IsDigit(fields[1][0]))
            skip = 4;
        size = -1;
        if (field > skip) {
            size_t q = 0;
            const int64_t v = Digits(fields[skip], q);
            if (v >= 0 && q == fields[skip].size())
                size = v;
        }
        return;
    }
    // The numbers before the month, read backwards.
    auto numberBefore = [&](size_t end, size_t &start) -> int64_t {
        size_t e = end;
        while (e > 0 && IsBlank(text[e - 1]))
            --e;
        size_t s = e;
        while (s > 0 && IsDigit(text[s - 1]))
            --s;
        start = s;
        if (s == e)
            return -1;
        size_t q = s;
        return Digits(text, q);
    };
    int64_t day = -1;
    size_t start = hit.at;
    if (hit.at >= 1 && text[hit.at - 1] == '.') {
        day = numberBefore(hit.at - 1, start);
        size = numberBefore(start, start);
    } else {
        size = numberBefore(hit.at - 1, start); // past the separator before the month
    }
    size_t p = hit.after;
    while (p < text.size() && IsMonthSeparator(text[p], true))
        ++p;
    if (day < 0) {
        const size_t dayAt = p;
        day = Digits(text, p);
        if ((day < 1 || day > 31) && size >= 1 && size <= 31) {
            // Size, day, month: what followed the month is the year or time.
            day = size;
            size = numberBefore(start, start);
            p = dayAt;
        }
    }
    while (p < text.size() && (IsMonthSeparator(text[p], true)))
        ++p;
    const int64_t first = Digits(text, p);
    int year = today.year, hour = 0, minute = 0;
    bool hasTime = false;
    if (first >= 0 && p < text.size() && text[p] == ':') {
        ++p;
        hour = int(first);
        minute = int(std::max<int64_t>(Digits(text, p), 0));
        hasTime = true;
        year = GuessListingYear(hit.month, int(day), today);
    } else if (first >= 0) {
        year = FullYear(first);
        if (first < 100 && year < 1980)
            year += 100;
        size_t q = SkipBlanks(text, p);
        const int64_t h = Digits(text, q);
        if (h >= 0 && q < text.size() && (text[q] == ':' || text[q] == '.')) {
            ++q;
            const int64_t m = Digits(text, q);
            if (m >= 0) {
                hour = int(h);
                minute = int(m);
                hasTime = true;
                q = SkipBlanks(text, q);
                const std::string_view rest = std::string_view(up).substr(std::min(q, up.size()));
                if (rest.starts_with("PM") && hour != 12)
                    hour += 12;
                else if (rest.starts_with("AM") && hour == 12)
                    hour = 0;
            }
        }
    } else {
        dateTime = -1;
        return;
    }
    if (year < 1980) {
        dateTime = MakeListingStamp(1980, 1, 1, 0, 0, 0);
        return;
    }
    dateTime =
        MakeListingStamp(year, hit.month, int(day), hasTime ? hour : 0, hasTime ? minute : 0, 0);
    if (dateTime >= 0 && !hasTime)
        dateTime = (dateTime & ~int64_t(0xFFFF)) | LISTING_NO_TIME;
}

bool ParseNumericDate(std::string_view s, size_t &pos, int64_t &dateTime) {
    size_t p = pos;
    int64_t first = -1, month = -1, day = -1;
    ReadNumberField(s, p, first);
    if (first >= 0 && MonthAt(s, p) != 0) {
        month = MonthAt(s, p);
        day = first;
        p = std::min(p + 4, s.size());
    } else {
        int64_t second = -1;
        if (!ReadNumberField(s, p, second))
            return false;
        if (first < 0) {
            month = second;
            if (!ReadNumberField(s, p, day))
                return false;
        } else if (first <= 12) {
            month = first;
            day = second;
        } else {
            month = second;
            day = first;
        }
    }
    size_t yp = p;
    const int64_t y = Digits(s, yp);
    if (y < 0)
        return false;
    p = yp;
    const int year = FullYear(y);
    int hour = 0, minute = 0, second = 0;
    size_t q = SkipBlanks(s, p);
    const int64_t h = Digits(s, q);
    if (h >= 0 && q < s.size() && (s[q] == ':' || s[q] == '.')) {
        ++q;
        const size_t mStart = q;
        const int64_t m = Digits(s, q);
        if (m >= 0) {
            hour = int(h);
            minute = int(m);
            p = q;
            if (q - mStart == 2 && q + 1 < s.size() && (Up(s[q]) == 'A' || Up(s[q]) == 'P') &&
                Up(s[q + 1]) == 'M') {
                if (Up(s[q]) == 'P')
                    hour += 12;
                if (hour == 12 || hour == 24)
                    hour -= 12;
                p = q + 2;
            } else if (q < s.size() && s[q] == ':') {
                size_t r = q + 1;
                const int64_t sec = Digits(s, r);
                if (sec >= 0) {
                    second = int(sec);
                    p = r;
                }
            }
        }
    }
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    dateTime = MakeListingStamp(year, int(month), int(day), hour, minute, second);
    if (dateTime < 0)
        return false;
    pos = p;
    return true;
}

namespace {

// ---- One parser per family; a sample line above each ----

// drwxr-xr-x   2 owner    group        4096 Mar  1 12:00 name
// lrwxrwxrwx   1 owner    group          11 Jan 02  1998 link -> target
ListingLineResult ParseUnix(std::string_view line, ListingEntry &e, const ListingToday &today) {
    if (StartsNoCase(line, "total"))
        return LINE_SKIPPED;
    const size_t rights = FindUnixRightsField(line, e.rights);
    if (rights == npos)
        return LINE_UNKNOWN;
    const char type = line[rights];
    size_t nameEnd = 0;
    int linkKind = 0;
    const size_t nameStart = FindUnixName(line, nameEnd, linkKind);
    if (nameStart >= nameEnd)
        return LINE_UNKNOWN;
    const std::string_view name = line.substr(nameStart, nameEnd - nameStart);
    if (type == 'l' || type == 'L') {
        e.attr |= LISTING_LINK;
        if (name.find('.') == npos && linkKind != 1)
            e.attr |= LISTING_DIRECTORY;
    }
    if (type == 'd' || type == 'D') {
        if (name != "." && name != "..")
            e.attr |= LISTING_DIRECTORY;
    } else if (type != 'f' && type != 'F' && type != '-' &&
               (line.find("<DIR>") != npos || line.find("<dir>") != npos)) {
        e.attr |= LISTING_DIRECTORY;
    }
    CopyName(e, name);
    size_t afterRights = rights + 10;
    if (line[rights + 1] != '-' && !IsLetter(line[rights + 1])) {
        const size_t close = line.find(']', rights);
        afterRights = close == npos ? rights + 1 : close + 1;
    }
    if (afterRights < nameStart)
        ParseUnixDateSize(line.substr(afterRights, nameStart - afterRights), e.dateTime, e.size,
                          today);
    if (e.attr & (LISTING_DIRECTORY | LISTING_LINK))
        e.size = 0;
    return LINE_ENTRY;
}

// FOO.DIR;1            1/3        3-MAR-1999 12:00:00  [GROUP,OWNER]  (RWE,RWE,RE,RE)
// BAR.TXT;12           5/6        3-MAR-1999 12:00:00  [GROUP,OWNER]  (RWED,RWED,RE,)
ListingLineResult ParseVms(std::string_view line, ListingEntry &e) {
    if (!line.empty() && IsBlank(line[0]))
        return LINE_SKIPPED;
    size_t semi = line.find(';');
    while (semi != npos && !(semi + 1 < line.size() && IsDigit(line[semi + 1])))
        semi = line.find(';', semi + 1);
    if (semi == npos)
        return LINE_UNKNOWN;
    size_t end = semi + 1;
    Digits(line, end);
    const size_t bracket = line.rfind(']', semi);
    const size_t start = bracket == npos ? 0 : bracket + 1;
    std::string_view name = line.substr(start, end - start);
    const std::string up = Upper(name);
    if (const size_t dir = up.find(".DIR"); dir != npos) {
        name = name.substr(0, dir);
        e.attr |= LISTING_DIRECTORY;
    }
    if (name.empty())
        return LINE_UNKNOWN;
    CopyName(e, name);
    size_t p = SkipBlanks(line, end);
    const int64_t blocks = Digits(line, p);
    e.size = (e.attr & LISTING_DIRECTORY) ? 0 : BlocksToBytes(blocks, 512);
    if (p < line.size() && line[p] == '/') {
        ++p;
        Digits(line, p);
    }
    p = SkipBlanks(line, p);
    ParseNumericDate(line, p, e.dateTime);
    return LINE_ENTRY;
}

//       1234  README.TXT           Tue Mar 02 10:11:12 1999
// <DIR>       SUBDIR               Tue Mar 02 10:11:12 1999
// True when both a size (or a directory mark) and a date were found.
bool ParseMsdos(std::string_view line, ListingEntry &e) {
    const std::string_view head = line.substr(0, 30);
    size_t nameEnd = 0;
    const size_t nameStart = LastWordName(head, nameEnd);
    if (nameStart >= nameEnd)
        return false;
    const std::string_view name = head.substr(nameStart, nameEnd - nameStart);
    bool sized = false;
    if (StartsNoCase(line, "<dir>")) {
        if (name != "." && name != "..")
            e.attr |= LISTING_DIRECTORY;
        e.size = 0;
        sized = true;
    } else {
        size_t p = SkipBlanks(line, 0);
        const int64_t v = Digits(line, p);
        if (v >= 0 && p < line.size() && IsBlank(line[p]) && p <= nameStart) {
            e.size = v;
            sized = true;
        }
    }
    CopyName(e, name);
    if (line.size() < 32)
        return false;
    const std::string up = Upper(line.substr(30));
    int month = 0;
    size_t at = 0;
    for (; at + 3 <= up.size(); ++at)
        if ((month = MonthAt(up, at)) != 0)
            break;
    if (month == 0)
        return false;
    size_t p = at + 4;
    const int64_t day = Digits(up, p);
    int64_t year = NextNumber(up, p);
    int64_t hour = year;
    if (year >= 1980)
        hour = NextNumber(up, p);
    else
        year = -1;
    const int64_t minute = NextNumber(up, p);
    int64_t second = 0;
    if (p < up.size() && up[p] == ':') {
        ++p;
        second = std::max<int64_t>(Digits(up, p), 0);
    }
    if (year < 0) {
        year = NextNumber(up, p);
        if (year >= 0 && year < 100)
            year += year < 80 ? 2000 : 1900;
    }
    if (day < 0 || hour < 0 || minute < 0 || year < 0)
        return false;
    e.dateTime = MakeListingStamp(int(year), month, int(day), int(hour), int(minute), int(second));
    return sized && e.dateTime >= 0;
}

// 03-02-99  09:15PM       <DIR>          name with blanks
// 03-02-99  10:00AM                 1234 file.txt
ListingLineResult ParseWindowsNt(std::string_view line, ListingEntry &e) {
    size_t p = 0;
    if (!ParseNumericDate(line, p, e.dateTime))
        return LINE_UNKNOWN;
    p = SkipBlanks(line, p);
    if (StartsNoCase(line.substr(p), "<DIR>")) {
        e.attr |= LISTING_DIRECTORY;
        e.size = 0;
        p += 5;
    } else {
        e.size = NextNumber(line, p);
    }
    p = SkipBlanks(line, p);
    const std::string_view name = TrimLineEnd(line.substr(std::min(p, line.size())));
    if (name.empty())
        return LINE_UNKNOWN;
    CopyName(e, name);
    return LINE_ENTRY;
}

std::string_view FirstWord(std::string_view line) {
    const size_t s = line.find_first_not_of(" \t");
    if (s == npos)
        return {};
    const size_t end = line.find_first_of(" \t", s);
    return line.substr(s, end == npos ? npos : end - s);
}
bool IsDotName(std::string_view n) {
    return n == "." || n == "..";
}

// name/
ListingLineResult ParseWholeLine(std::string_view line, ListingEntry &e) {
    std::string_view name = TrimLineEnd(line);
    if (!name.empty() && (name.back() == '/' || name.back() == '\\')) {
        name.remove_suffix(1);
        e.attr |= LISTING_DIRECTORY;
    }
    if (name.empty())
        return LINE_SKIPPED;
    if (IsDotName(name))
        return LINE_SKIPPED;
    CopyName(e, name);
    return LINE_ENTRY;
}

// name   <DIR>
ListingLineResult ParseFirstWord(std::string_view line, ListingEntry &e) {
    const std::string_view name = FirstWord(line);
    if (name.empty() || IsDotName(name))
        return LINE_SKIPPED;
    if (line.find("<DIR>") != npos)
        e.attr |= LISTING_DIRECTORY;
    CopyName(e, name);
    return LINE_ENTRY;
}

// name/   or   name  =dir
ListingLineResult ParseFirstWordMarked(std::string_view line, ListingEntry &e) {
    const std::string_view name = FirstWord(line);
    if (name.empty() || IsDotName(name))
        return LINE_SKIPPED;
    const size_t after = line.find(name) + name.size();
    if (line.find('=', after) != npos || name.back() == '/' || name.back() == '\\')
        e.attr |= LISTING_DIRECTORY;
    CopyName(e, name);
    return LINE_ENTRY;
}

// Column 55 onwards holds the name; the first character the type.
ListingLineResult ParseFixedColumns(std::string_view line, ListingEntry &e) {
    line = TrimLineEnd(line);
    if (line.size() < 55 || (line[0] != 'd' && line[0] != '-'))
        return LINE_UNKNOWN;
    if (line[0] == 'd')
        e.attr |= LISTING_DIRECTORY;
    CopyName(e, line.substr(54));
    return LINE_ENTRY;
}

//    12 :ABC:$USER.FILE.NAME
ListingLineResult ParseBs2000(std::string_view line, ListingEntry &e) {
    size_t p = SkipBlanks(line, 0);
    const int64_t pages = Digits(line, p);
    if (pages < 0)
        return LINE_UNKNOWN;
    const size_t c1 = line.find(':');
    const size_t c2 = c1 == npos ? npos : line.find(':', c1 + 1);
    const size_t dot = c2 == npos ? npos : line.find('.', c2 + 1);
    if (dot == npos)
        return LINE_UNKNOWN;
    const std::string_view name = TrimLineEnd(line.substr(dot + 1));
    if (name.empty())
        return LINE_UNKNOWN;
    CopyName(e, name);
    e.size = BlocksToBytes(pages, 2048);
    e.dateTime = -2;
    return LINE_ENTRY;
}

// OWNER      99/03/02 1215 d          0 SUBDIR
// OWNER      99/03/02 1215 -       1234 FILE.TXT
ListingLineResult ParseHeaderLine(std::string_view line, ListingEntry &e) {
    line = TrimLineEnd(line);
    const size_t lastBlank = line.find_last_of(" \t");
    if (lastBlank == npos)
        return LINE_UNKNOWN;
    const std::string_view name = line.substr(lastBlank + 1);
    size_t sizeEnd = lastBlank;
    while (sizeEnd > 0 && IsBlank(line[sizeEnd - 1]))
        --sizeEnd;
    size_t sizeStart = sizeEnd;
    while (sizeStart > 0 && !IsBlank(line[sizeStart - 1]))
        --sizeStart;
    size_t q = sizeStart;
    e.size = q < sizeEnd ? Digits(line, q) : -1;
    const std::string_view owner = FirstWord(line);
    size_t p = line.find(owner) + owner.size();
    const int64_t year = NextNumber(line, p);
    const int64_t month = NextNumber(line, p);
    const int64_t day = NextNumber(line, p);
    const int64_t hhmm = NextNumber(line, p);
    if (hhmm >= 0 && p <= sizeStart)
        e.dateTime = MakeListingStamp(FullYear(year), int(month), int(day), int(hhmm / 100),
                                      int(hhmm % 100), 0);
    const std::string_view next = FirstWord(line.substr(std::min(p, line.size())));
    if (!next.empty() && (next[0] == 'd' || next[0] == 'D') && next.data() < name.data()) {
        e.attr |= LISTING_DIRECTORY;
        e.size = 0;
    }
    CopyName(e, name);
    return LINE_ENTRY;
}

// A line of an unknown family: the name is the last word, and the text
// before it must hold a date (month name or numbers); the size is the
// largest number that is not a year.
ListingLineResult ParseByColumns(std::string_view line, ListingEntry &e, bool memberEntries,
                                 const ListingToday &today) {
    size_t nameEnd = 0;
    const size_t nameStart = LastWordName(line, nameEnd);
    if (nameStart >= nameEnd)
        return LINE_UNKNOWN;
    const std::string_view name = line.substr(nameStart, nameEnd - nameStart);
    const std::string_view before = line.substr(0, nameStart);
    std::string up = "   " + Upper(before) + " ";
    const std::string original = "   " + std::string(before) + " ";
    bool dated = false;
    int64_t size = -1;
    const MonthHit hit = FindDateMonth(up, true);
    if (hit.at != npos) {
        ParseUnixDateSize(original, e.dateTime, size, today);
        dated = e.dateTime >= 0;
        // Blank out the date so that it is not taken for a size.
        size_t p = hit.at;
        while (p < up.size() &&
               (IsLetter(up[p]) || IsDigit(up[p]) || up[p] == ':' || IsMonthSeparator(up[p], true)))
            up[p++] = ' ';
    } else {
        for (char sep : {'-', '.', '/'}) {
            for (size_t at = up.find(sep); at != npos && !dated; at = up.find(sep, at + 1)) {
                if (at < 3 || at + 3 >= up.size())
                    continue;
                const bool dayOk = IsDigit(up[at - 1]) &&
                                   (IsDigit(up[at - 2]) ? up[at - 3] == ' ' : up[at - 2] == ' ');
                const bool monthOk = IsDigit(up[at + 1]) && IsDigit(up[at + 2]);
                if (!dayOk || !monthOk)
                    continue;
                size_t end = at + 3;
                if (end + 2 < up.size() && up[end] == sep && IsDigit(up[end + 1]) &&
                    IsDigit(up[end + 2]))
                    end += 3;
                if (end >= up.size() || up[end] != ' ')
                    continue;
                size_t from = IsDigit(up[at - 2]) ? at - 2 : at - 1;
                size_t p = from;
                dated = ParseNumericDate(up, p, e.dateTime);
                if (!dated) {
                    e.dateTime = -1;
                    continue;
                }
                for (size_t k = from; k < std::max(end, p); ++k)
                    up[k] = ' ';
            }
            if (dated)
                break;
        }
        if (const size_t colon = up.find(':'); colon != npos && colon >= 2 && colon + 2 < up.size())
            for (size_t k = colon - 2; k < colon + 3; ++k)
                if (IsDigit(up[k]))
                    up[k] = ' ';
    }
    // The largest number between blanks that is not a year.
    if (size < 0) {
        for (size_t p = 0; p < up.size();) {
            if (up[p] != ' ' || p + 1 >= up.size() || !IsDigit(up[p + 1])) {
                ++p;
                continue;
            }
            size_t q = p + 1;
            int64_t v = 0;
            while (q < up.size() && (IsDigit(up[q]) || up[q] == ',' || up[q] == '\'')) {
                if (IsDigit(up[q]) && v < (int64_t(1) << 50))
                    v = v * 10 + (up[q] - '0');
                ++q;
            }
            if (q < up.size() && up[q] == ' ' && !(v >= 1980 && v <= 2020))
                size = std::max(size, v);
            p = q;
        }
    }
    for (size_t at = up.find("DIR"); at != npos; at = up.find("DIR", at + 1))
        if (!IsLetter(up[at - 1]) && (at + 3 >= up.size() || !IsLetter(up[at + 3]))) {
            e.attr |= LISTING_DIRECTORY;
            break;
        }
    if (!dated && !(memberEntries && line.find("*MEM") != npos)) {
        e = ListingEntry{};
        return LINE_UNKNOWN;
    }
    e.size = size;
    if ((e.attr & LISTING_DIRECTORY) && e.size < 0)
        e.size = 0;
    CopyName(e, name);
    return LINE_ENTRY;
}

ListingLineResult Detect(std::string_view line, int &serverType, ListingEntry &e,
                         const ListingToday &today) {
    if (StartsNoCase(line, "total"))
        return LINE_SKIPPED;
    if (serverType != LST_OS400) {
        uint16_t rights = 0;
        if (FindUnixRightsField(line, rights) != npos) {
            serverType = LST_UNIX;
            return ParseUnix(line, e, today);
        }
        for (size_t semi = line.find(';'); semi != npos; semi = line.find(';', semi + 1)) {
            size_t p = semi + 1;
            if (Digits(line, p) > 0) {
                serverType = LST_VMS;
                return ParseVms(line, e);
            }
        }
        ListingEntry dos;
        if (ParseMsdos(line, dos)) {
            serverType = LST_MSDOS;
            e = dos;
            return LINE_ENTRY;
        }
    }
    return ParseByColumns(line, e, serverType == LST_OS400, today);
}

} // namespace

ListingLineResult ParseListingLine(std::string_view line, int &serverType, ListingEntry &e,
                                   const ListingToday &today) {
    e = ListingEntry{};
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == npos)
        return LINE_SKIPPED;
    ListingLineResult r = LINE_UNKNOWN;
    uint16_t rights = 0;
    switch (serverType) {
    case LST_UNIX:
        r = ParseUnix(line, e, today);
        break;
    case LST_VMS:
        r = ParseVms(line, e);
        break;
    case LST_MSDOS:
        if (FindUnixRightsField(line, rights) != npos) {
            serverType = LST_UNIX;
            r = ParseUnix(line, e, today);
        } else {
            r = ParseMsdos(line, e) || !e.name.empty() ? LINE_ENTRY : LINE_UNKNOWN;
        }
        break;
    case LST_QVT:
        r = ParseWholeLine(line, e);
        break;
    case LST_NCSA:
    case LST_CHAMELEON:
    case LST_FIRST_WORD:
        r = ParseFirstWord(line, e);
        break;
    case LST_WINDOWS_NT:
        r = FindUnixRightsField(line, rights) != npos ? ParseUnix(line, e, today)
                                                      : ParseWindowsNt(line, e);
        break;
    case LST_FIXED_COLUMNS:
        r = ParseFixedColumns(line, e);
        break;
    case LST_NO_FORMAT:
        e.name = "unknown format";
        r = LINE_ENTRY;
        break;
    case LST_FIRST_WORD_MARKED:
        r = ParseFirstWordMarked(line, e);
        break;
    case LST_BS2000:
        r = FindUnixRightsField(line, rights) != npos ? ParseUnix(line, e, today)
                                                      : ParseBs2000(line, e);
        break;
    case LST_HEADER_LINE:
        r = ParseHeaderLine(line, e);
        break;
    default:
        r = Detect(line, serverType, e, today);
        break;
    }
    if (r == LINE_ENTRY && e.name.empty())
        r = LINE_UNKNOWN;
    if (r != LINE_ENTRY)
        e = ListingEntry{};
    return r;
}
