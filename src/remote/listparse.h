// listparse: one line of an FTP server's LIST reply turned into a file entry.
// The server family (ServerType: from the SYST reply, a stored session, or
// recognised here from the first line that shows it) picks the parser; the
// shared readers (numbers, Unix rights, dates with month names and with
// numbers, the year of a date without one) also serve the listing templates
// and the HTML listing reader (listtemplate.h).
//
// Lines are untrusted text: every reader stays inside the line it was
// given, and a line no parser understands comes back as LINE_UNKNOWN so the
// caller can report it instead of losing it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Today's date, from which a date without a year gets its year. Handed in
// so that the guess can be tested; ListingTodayNow() reads the local clock.
struct ListingToday {
    int year = 1980;
    int month = 1;
    int day = 1;
};
ListingToday ListingTodayNow();

// ServerType values (the families a LIST reply can come in).
enum ListingServerType : int {
    LST_UNKNOWN = 0,
    LST_UNIX = 1,
    LST_VMS = 2,
    LST_MSDOS = 3,
    LST_MVS = 4,
    LST_QVT = 5,
    LST_NCSA = 6,
    LST_CHAMELEON = 7,
    LST_WINDOWS_NT = 8,
    LST_FIXED_COLUMNS = 9,
    LST_NO_FORMAT = 14,
    LST_FIRST_WORD = 15,
    LST_FIRST_WORD_MARKED = 16,
    LST_OS400 = 17,
    LST_BS2000 = 18,
    LST_HEADER_LINE = 19,
};

constexpr uint8_t LISTING_DIRECTORY = 0x10, LISTING_LINK = 0x40;
// The time word of a date that came without a time of day (minute 60).
constexpr uint16_t LISTING_NO_TIME = 0x0780;
// Longest name taken from a line (a name buffer of 260 bytes).
constexpr size_t LISTING_NAME_MAX = 259;

// What one line gave. `dateTime` is a DOS stamp (date high word, time low
// word), -1 unknown, -2 for listings that never carry a date.
struct ListingEntry {
    std::string name;
    int64_t size = -1;
    int64_t dateTime = -1;
    uint8_t attr = 0;
    uint16_t rights = 0; // Unix permission bits (0400 owner read ... 01 others execute)
};

enum ListingLineResult {
    LINE_ENTRY,   // `entry` is filled
    LINE_SKIPPED, // a line that holds no entry by design ("total", blank, a continuation)
    LINE_UNKNOWN, // no parser understood the line
};

// Parses one line (without its line end). May change `serverType` when it
// recognises the family of an unknown server.
ListingLineResult ParseListingLine(std::string_view line, int &serverType, ListingEntry &entry,
                                   const ListingToday &today);

// ---- Shared readers ----

// Three-letter month names (also German and French variants) in upper case:
// the month 1..12 of the name at `pos` of an upper-cased text, else 0.
int MonthAt(std::string_view upper, size_t pos);
// Digits at `pos` not followed by a letter: the value, and `pos` past the
// digits and the one delimiter after them.
bool ReadNumberField(std::string_view s, size_t &pos, int64_t &value);
// The position of the type letter of a Unix rights field ("drwxr-xr-x" or a
// bracketed "[RWCEAFMS]"), npos when there is none; `rights` gets the bits.
size_t FindUnixRightsField(std::string_view line, uint16_t &rights);
// Date and size from the text between a Unix rights field and the name.
void ParseUnixDateSize(std::string_view text, int64_t &dateTime, int64_t &size,
                       const ListingToday &today);
// A date of numbers ("03-02-99", "3-MAR-1999") with an optional time after it.
bool ParseNumericDate(std::string_view s, size_t &pos, int64_t &dateTime);
// The start of the name in a Unix line (after its date); `nameEnd` gets its
// end (before a " ->" link target); `linkKind` 0 no link, 1 the target looks
// like a file, 2 like a directory.
size_t FindUnixName(std::string_view line, size_t &nameEnd, int &linkKind);
// The last word of a line (the word before "->" for a link).
size_t LastWordName(std::string_view line, size_t &nameEnd);
// The year of a date shown with a time instead of a year: this year, or the
// last one when the date would lie ahead of today.
int GuessListingYear(int month, int day, const ListingToday &today);
// A DOS stamp, -1 when the parts are out of range (years before 1980 give
// 1 January 1980).
int64_t MakeListingStamp(int year, int month, int day, int hour, int minute, int second);
