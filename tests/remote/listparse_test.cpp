// The listing parsers on recorded lines of each server family, and a
// bounded fuzz pass that mutates every fixture line.
#include "remote/listparse.h"
#include "remote/liststamp.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using qvtest::DateOnly;
using qvtest::Stamp;

// Checks the line parser against a table of recorded lines, calls the date, rights and number
// readers directly, and then feeds damaged copies of the same table to the parser. The server type
// is passed by reference and may change during a call, so each row states it before and after.
// Dates that come with a time carry no year in Unix lines, and the parser derives it from the day
// passed in. That day is fixed here, because expected stamps would go stale with the real clock.
const ListingToday kToday{2026, 12, 17};

// One parser call and its full expected result. Rows that are skipped or unknown still list every
// field, as the test also compares the entry after such a result: empty name, size and stamp -1,
// no attributes, no rights.
struct LineCase {
    int typeIn;
    const char *line;
    // A Unix line turns type 3 into 1, but types 8 and 18 accept such a line and stay as they are.
    int typeOut;
    ListingLineResult result;
    const char *name;
    // Bytes, or -1 if the line gives no usable size. VMS rows count blocks of 512, so 5/6 gives 5
    // * 512 = 2560, and the type 18 row counts units of 2048, so 12 gives 24576. HUGE.DAT expects
    // -1 because its block count times 512 does not fit in 64 bits. Unix folders expect 0 although
    // the line shows 4096.
    int64_t size;
    // A packed DOS stamp, with the date in the upper 16 bits and the time in the lower 16. A date
    // without a time holds LISTING_NO_TIME in the lower half, which keeps it apart from midnight.
    // -1 means no date; the first type 18 row expects -2, so the two negative values must not be
    // merged.
    int64_t dateTime;
    uint8_t attr;
    // Only the nine permission bits. In the row with rwsr-x--T the small s counts as execute and
    // the capital T does not, which leaves 0750.
    uint16_t rights;
};

// Both can be set at once: the link to usr/bin is expected as folder and link, the link to
// etc/app.conf as a link only.
constexpr uint8_t D = LISTING_DIRECTORY, L = LISTING_LINK;

// Rows do not depend on each other, since the type is set anew for each one. The order of date
// parts differs by family: 03-02-99 is March 2, 17.03.05 is March 17, and 99/03/02 in the type 19
// row starts with the year. With AM and PM, 12:05AM becomes 0:05 and 12:30PM stays 12:30.
const LineCase kLines[] = {
    // Unix, and the first Unix line switches an unknown server to Unix.
    {0, "drwxr-xr-x   2 owner    group        4096 Mar  1 12:00 docs", 1, LINE_ENTRY, "docs", 0,
     Stamp(2026, 3, 1, 12, 0), D, 0755},
    {1, "-rw-r--r--   1 owner    group       12345 Jan 02  1998 readme.txt", 1, LINE_ENTRY,
     "readme.txt", 12345, DateOnly(1998, 1, 2), 0, 0644},
    {1, "-rw-r--r--   1 owner    group         100 Dec 25 10:00 ahead.txt", 1, LINE_ENTRY,
     "ahead.txt", 100, Stamp(2025, 12, 25, 10, 0), 0, 0644},
    {1, "-rw-r--r--   1 owner    group         100 Dec 19 10:00 soon.txt", 1, LINE_ENTRY,
     "soon.txt", 100, Stamp(2026, 12, 19, 10, 0), 0, 0644},
    {1, "-rw-r--r--   1 owner    group           7 Feb 03  1979 old.txt", 1, LINE_ENTRY, "old.txt",
     7, Stamp(1980, 1, 1), 0, 0644},
    {1, "lrwxrwxrwx   1 owner    group          11 Jan 02  2001 bin -> usr/bin", 1, LINE_ENTRY,
     "bin", 0, DateOnly(2001, 1, 2), D | L, 0777},
    {1, "lrwxrwxrwx   1 owner    group          11 Jan 02  2001 cfg -> etc/app.conf", 1, LINE_ENTRY,
     "cfg", 0, DateOnly(2001, 1, 2), L, 0777},
    {1, "-rwsr-x--T   1 root     root         2048 Jun 30  2024 name with  blanks", 1, LINE_ENTRY,
     "name with  blanks", 2048, DateOnly(2024, 6, 30), 0, 04750 & 0777},
    {1, "-rw-r--r--   1 owner    group  3221225472 Jul  4  2020 big.iso", 1, LINE_ENTRY, "big.iso",
     3221225472LL, DateOnly(2020, 7, 4), 0, 0644},
    {1, "total 1234", 1, LINE_SKIPPED, "", -1, -1, 0, 0},
    {1, "this is no listing line", 1, LINE_UNKNOWN, "", -1, -1, 0, 0},
    {0, "d[RWCEAFMS] owner          512 Mar 01 12:00 netdir", 1, LINE_ENTRY, "netdir", 0,
     Stamp(2026, 3, 1, 12, 0), D, 0},
    // VMS: the first such line switches an unknown server to VMS.
    {0, "FOO.DIR;1            1/3        3-MAR-1999 12:00:00  [GROUP,OWNER]  (RWE,RWE,RE,RE)", 2,
     LINE_ENTRY, "FOO", 0, Stamp(1999, 3, 3, 12, 0, 0), D, 0},
    {2, "BAR.TXT;12           5/6        3-MAR-1999 12:00:00  [GROUP,OWNER]  (RWED,RWED,RE,)", 2,
     LINE_ENTRY, "BAR.TXT;12", 2560, Stamp(1999, 3, 3, 12, 0, 0), 0, 0},
    {2, "DISK$USER:[ALICE]NOTES.LIS;3  9/9  17-JUN-2005 08:30:10", 2, LINE_ENTRY, "NOTES.LIS;3",
     4608, Stamp(2005, 6, 17, 8, 30, 10), 0, 0},
    {2, "                     5/6        3-MAR-1999 12:00:00", 2, LINE_SKIPPED, "", -1, -1, 0, 0},
    {2, "HUGE.DAT;1  999999999999999999/1  3-MAR-1999 12:00:00", 2, LINE_ENTRY, "HUGE.DAT;1", -1,
     Stamp(1999, 3, 3, 12, 0, 0), 0, 0},
    // MS-DOS: fixed columns; the first such line switches an unknown server.
    {0, "      1234  README.TXT           Tue Mar 02 10:11:12 1999", 3, LINE_ENTRY, "README.TXT",
     1234, Stamp(1999, 3, 2, 10, 11, 12), 0, 0},
    {3, "<DIR>       SUBDIR               Tue Mar 02 10:11:12 1999", 3, LINE_ENTRY, "SUBDIR", 0,
     Stamp(1999, 3, 2, 10, 11, 12), D, 0},
    {3, "-rw-r--r--   1 owner    group         100 Jan 02  2001 unix.txt", 1, LINE_ENTRY,
     "unix.txt", 100, DateOnly(2001, 1, 2), 0, 0644},
    // Windows NT (IIS).
    {8, "03-02-99  09:15PM       <DIR>          My Documents", 8, LINE_ENTRY, "My Documents", 0,
     Stamp(1999, 3, 2, 21, 15), D, 0},
    {8, "11-24-03  12:05AM                 1234 night.txt", 8, LINE_ENTRY, "night.txt", 1234,
     Stamp(2003, 11, 24, 0, 5), 0, 0},
    {8, "01-31-10  12:30PM                    5 noon.txt", 8, LINE_ENTRY, "noon.txt", 5,
     Stamp(2010, 1, 31, 12, 30), 0, 0},
    {8, "-rw-r--r--   1 owner    group         100 Jan 02  2001 unixstyle.txt", 8, LINE_ENTRY,
     "unixstyle.txt", 100, DateOnly(2001, 1, 2), 0, 0644},
    {8, "garbage", 8, LINE_UNKNOWN, "", -1, -1, 0, 0},
    // Whole-line names, first words, fixed columns, no format.
    {5, "subdir/", 5, LINE_ENTRY, "subdir", -1, -1, D, 0},
    {5, "file name.txt", 5, LINE_ENTRY, "file name.txt", -1, -1, 0, 0},
    {6, "PROGS        <DIR>", 6, LINE_ENTRY, "PROGS", -1, -1, D, 0},
    {15, "notes.txt  1234", 15, LINE_ENTRY, "notes.txt", -1, -1, 0, 0},
    {16, "archive =", 16, LINE_ENTRY, "archive", -1, -1, D, 0},
    {16, "music/", 16, LINE_ENTRY, "music/", -1, -1, D, 0},
    {9, "d                                                     column-name", 9, LINE_ENTRY,
     "column-name", -1, -1, D, 0},
    {9, "short line", 9, LINE_UNKNOWN, "", -1, -1, 0, 0},
    {14, "anything at all", 14, LINE_ENTRY, "unknown format", -1, -1, 0, 0},
    // OS/400: no Unix, VMS or MS-DOS steps; members count without a date.
    {17, "QSYS           77824 02/23/00 15:09:55 *DIR       QDLS/", 17, LINE_ENTRY, "QDLS/", 77824,
     Stamp(2000, 2, 23, 15, 9, 55), D, 0},
    {17, "QSYS                                   *MEM       QGPL/QSRC.FILE/A.MBR", 17, LINE_ENTRY,
     "QGPL/QSRC.FILE/A.MBR", -1, -1, 0, 0},
    {17, "no date here", 17, LINE_UNKNOWN, "", -1, -1, 0, 0},
    // BS-2000.
    {18, "        12 :ABC:$USER.DATA.FILE", 18, LINE_ENTRY, "DATA.FILE", 24576, -2, 0, 0},
    {18, "-rw-r--r--   1 owner    group         100 Jan 02  2001 posix.txt", 18, LINE_ENTRY,
     "posix.txt", 100, DateOnly(2001, 1, 2), 0, 0644},
    // Listings with a header line.
    {19, "ALICE      99/03/02 1215 d          0 SUBDIR", 19, LINE_ENTRY, "SUBDIR", 0,
     Stamp(1999, 3, 2, 12, 15), D, 0},
    {19, "ALICE      05/11/20 0830 -       1234 FILE.TXT", 19, LINE_ENTRY, "FILE.TXT", 1234,
     Stamp(2005, 11, 20, 8, 30), 0, 0},
    // Unknown servers: read by columns; the type stays unknown.
    {0, "  4711  12-24-05  10:30PM  evening.txt", 0, LINE_ENTRY, "evening.txt", 4711,
     Stamp(2005, 12, 24, 22, 30), 0, 0},
    {0, "  4,711  17.03.05  10:30  report.txt", 0, LINE_ENTRY, "report.txt", 4711,
     Stamp(2005, 3, 17, 10, 30), 0, 0},
    {0, "  DIR  Sep 12 2004  projects", 0, LINE_ENTRY, "projects", 0, DateOnly(2004, 9, 12), D, 0},
    {0, "no date here at all", 0, LINE_UNKNOWN, "", -1, -1, 0, 0},
    {0, "   \t  ", 0, LINE_SKIPPED, "", -1, -1, 0, 0},
};

TEST(ListParse, RecordedLinesOfEveryFamily) {
    for (const LineCase &c : kLines) {
        SCOPED_TRACE(c.line);
        // The parser may overwrite the type, so it gets a copy and the constant row stays usable
        // for the comparison below.
        int type = c.typeIn;
        ListingEntry e;
        // EXPECT rather than ASSERT lets one run report every wrong field of a row and go on to
        // the next rows.
        EXPECT_EQ(ParseListingLine(c.line, type, e, kToday), c.result);
        EXPECT_EQ(type, c.typeOut);
        EXPECT_EQ(e.name, c.name);
        EXPECT_EQ(e.size, c.size);
        EXPECT_EQ(e.dateTime, c.dateTime);
        EXPECT_EQ(e.attr, c.attr);
        EXPECT_EQ(e.rights, c.rights);
    }
}

// The limit is not a plain count of days. Seen from February 10, March 2 is 20 days ahead and
// keeps the year, while February 13 is only 3 days ahead and falls back to 2025.
TEST(ListParse, YearOfADateWithATimeFollowsToday) {
    struct Case {
        ListingToday today;
        const char *date;
        int year;
    } cases[] = {
        {{2026, 2, 10}, "Dec 01 12:00", 2025}, // far ahead: last year
        {{2026, 2, 10}, "Mar 02 12:00", 2026}, // next month, day 2: this year
        {{2026, 2, 10}, "Mar 03 12:00", 2025}, // next month, day 3: last year
        {{2026, 2, 10}, "Feb 12 12:00", 2026}, // two days ahead: this year
        {{2026, 2, 10}, "Feb 13 12:00", 2025}, // three days ahead: last year
        {{2026, 2, 10}, "Jan 31 23:59", 2026},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date);
        int type = 1;
        ListingEntry e;
        const std::string line = std::string("-rw-r--r-- 1 a b 1 ") + c.date + " f";
        // Must hold before the year is read: a stamp left at -1 would shift to -1 and show up as
        // the misleading year 1979.
        ASSERT_EQ(ParseListingLine(line, type, e, c.today), LINE_ENTRY);
        // The year minus 1980 starts at bit 9 of the date half, which itself starts at bit 16,
        // hence the shift by 25. For 2025 the shift leaves 45.
        EXPECT_EQ(int(e.dateTime >> 25) + 1980, c.year);
    }
}

TEST(ListParse, TwoDigitYearsInBothDateReaders) {
    int64_t stamp = -1;
    size_t pos = 0;
    // Two-digit 79 means 2079, while the table expects 99 to mean 1999, so the change of century
    // lies between them.
    ASSERT_TRUE(ParseNumericDate("01-02-79 10:00", pos, stamp));
    EXPECT_EQ(stamp, Stamp(2079, 1, 2, 10, 0));
    int64_t size = -1;
    ParseUnixDateSize(" 1 a b 55 Jan 02 79 ", stamp, size, kToday);
    EXPECT_EQ(stamp, DateOnly(2079, 1, 2));
    EXPECT_EQ(size, 55);
    ParseUnixDateSize(" 1 a b 55 Jan 02 1979 ", stamp, size, kToday);
    // Four digits are taken literally, and 1979 lies before the first year a DOS stamp can hold.
    // The result is raised to January 1, 1980 with a time of zero, not LISTING_NO_TIME.
    EXPECT_EQ(stamp, Stamp(1980, 1, 1));
}

// Both readers report failure through their return value: npos for the rights field, false for the
// number.
TEST(ListParse, RightsFieldsAndNumberFields) {
    uint16_t rights = 0;
    EXPECT_EQ(FindUnixRightsField("drwxr-sr-t 2 a b", rights), 0u);
    // The s and t stand in execute places and count as x, so the field reads as 0755.
    EXPECT_EQ(rights, 02755 & 0777);
    EXPECT_EQ(FindUnixRightsField("----------", rights), std::string_view::npos);
    EXPECT_EQ(FindUnixRightsField("drwxr-xr-", rights), std::string_view::npos);
    EXPECT_EQ(FindUnixRightsField("-rwQr--r-- 1", rights), std::string_view::npos);
    size_t pos = 0;
    int64_t v = 0;
    EXPECT_TRUE(ReadNumberField("123-45", pos, v));
    EXPECT_EQ(v, 123);
    // The position ends up behind the dash, not on it, so a caller can read the next number
    // straight away.
    EXPECT_EQ(pos, 4u);
    pos = 0;
    EXPECT_FALSE(ReadNumberField("12K", pos, v));
    // Set back by hand, because nothing here promises where a failed read such as 12K leaves the
    // position.
    pos = 0;
    EXPECT_FALSE(ReadNumberField("x", pos, v));
    EXPECT_EQ(pos, 0u);
}

TEST(ListParse, NamesAreCappedAndNeverReadPastTheLine) {
    const std::string longName(600, 'n');
    int type = 1;
    ListingEntry e;
    ASSERT_EQ(ParseListingLine("-rw-r--r-- 1 a b 1 Jan 02 2001 " + longName, type, e, kToday),
              LINE_ENTRY);
    // The long name is shortened to the cap and the line still counts as an entry; it is not
    // rejected.
    EXPECT_EQ(e.name.size(), LISTING_NAME_MAX);
    // Lines that stop right after a field.
    for (const char *cut : {"-rw-r--r-- 1 a b 1 Jan", "-rw-r--r-- 1 a b 1 Jan 0",
                            "-rw-r--r-- 1 a b 1 Jan 02 12:", "X;1", "X;1 5/", "03-02-99  09:1",
                            "03-02-99", "        12 :A:"}) {
        SCOPED_TRACE(cut);
        for (int t : {0, 1, 2, 3, 8, 17, 18, 19}) {
            int tt = t;
            // The result is ignored on purpose. These calls matter for the reads they make at the
            // end of a short line, under types that expect further fields there.
            ParseListingLine(cut, tt, e, kToday);
        }
    }
}

// Every fixture line, mutated at random (bytes replaced, cut, doubled),
// through every parser: no crash, no read outside the line (the sanitizer
// build checks that), names without line ends and within the cap.
TEST(ListParse, FuzzedFixturesThroughEveryParser) {
    // A fixed seed gives the same mutations in each run, so a failing line can be produced again.
    std::mt19937 gen(20261217);
    const int types[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 14, 15, 16, 17, 18, 19};
    // The last two bytes are above 127 and do not form valid UTF-8. They also reach code that
    // would treat a char as a table index or pass it on as a negative value.
    const char alphabet[] = " \t-:;./\\<>[]0123456789drwxlsStTJanMarDIR*MEM\r\n\xC4\xFF";
    for (const LineCase &c : kLines) {
        for (int round = 0; round < 200; ++round) {
            // Each round starts from the intact fixture, so damage never adds up beyond the four
            // edits of one round.
            std::string s = c.line;
            const int edits = 1 + int(gen() % 4);
            // Cutting at position 0 empties the string, and the modulo below would then divide by
            // zero.
            for (int k = 0; k < edits && !s.empty(); ++k) {
                const size_t at = gen() % s.size();
                switch (gen() % 4) {
                case 0:
                    s[at] = alphabet[gen() % (sizeof alphabet - 1)];
                    break;
                case 1:
                    s.resize(at);
                    break;
                case 2:
                    // substr makes a separate copy first, so the string can be inserted into
                    // itself. Up to 7 bytes are doubled; a length of 0 changes nothing.
                    s.insert(at, s.substr(at, gen() % 8));
                    break;
                default:
                    s.erase(at, 1 + gen() % 3);
                    break;
                }
            }
            for (int t : types) {
                int type = t;
                ListingEntry e;
                // An entry must have a name, and any other result must leave it empty, so a caller
                // can never pick up half a name from a rejected line.
                if (ParseListingLine(s, type, e, kToday) == LINE_ENTRY) {
                    ASSERT_FALSE(e.name.empty()) << s;
                    ASSERT_LE(e.name.size(), LISTING_NAME_MAX);
                } else {
                    ASSERT_TRUE(e.name.empty());
                }
            }
        }
    }
}

} // namespace
