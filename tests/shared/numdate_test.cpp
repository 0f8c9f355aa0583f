/*
 * Checks conversions between packed DOS date/time stamps, text in the user's [intl] format, and
 * 64-bit, Unix and 100-nanosecond numbers. Tests usually write settings into win.ini first, then
 * run a table of literal inputs through a formatter or parser and compare. DosStamp builds the
 * expected stamps with PackDosDateTime itself, so the packing test, which spells out the bits by
 * hand, is what the other stamp tests rest on. Settings outlast a single case: the tests that turn
 * on ShowAMPM or OneHourDiff turn them off again at the end, and those that change TZ leave it at
 * UTC.
 */
#include "shared/numdate.h"

#include "strutil_sandbox.h"

#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace {

using NumDate = SandboxTest;

// Expected stamp from calendar parts, midnight by default. The date lands in the upper 16 bits and
// the time in the lower 16. Seconds are kept in steps of two, so a 59 passed here comes back as
// 58.
uint32_t DosStamp(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return PackDosDateTime(TDosTimeParts{uint16_t(y), uint16_t(mo), uint16_t(d), uint16_t(h),
                                         uint16_t(mi), uint16_t(s)});
}

// The separator is written explicitly so the result does not hang on the machine's locale. The
// values around 1000000000 check that inner groups keep their zeros: 1000000001 must give
// 1,000,000,001. The int64_t minimum has no positive counterpart, so plain negation before
// formatting would overflow.
TEST_F(NumDate, GroupsEveryMagnitudeAndSign) {
    WriteIntl("sThousand=,\n");
    struct Case {
        int64_t v;
        const char *text;
    } cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {-1000, "-1,000"},
        {1234567, "1,234,567"},
        {999999999, "999,999,999"},
        {1000000000, "1,000,000,000"},
        {-1000000000, "-1,000,000,000"},
        {1000000001, "1,000,000,001"},
        {12345678901, "12,345,678,901"},
        {1234567890123, "1,234,567,890,123"},
        {-12345678901, "-12,345,678,901"},
        {std::numeric_limits<int64_t>::max(), "9,223,372,036,854,775,807"},
        {std::numeric_limits<int64_t>::min(), "-9,223,372,036,854,775,808"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatInt64Grouped(c.v), c.text) << c.v;
    // Written as a subtraction because 2147483648 does not fit an int; the literal -2147483648
    // would be a wider type being negated.
    EXPECT_EQ(FormatLongGrouped(-2147483647 - 1), "-2,147,483,648");
    EXPECT_EQ(FormatLongGrouped(65536), "65,536");
}

// An empty sThousand switches grouping off, and quotes around the value are stripped, which is how
// a blank can be a separator.
TEST_F(NumDate, ThousandsSeparatorComesFromIntl) {
    // The last expected text is split into pieces because a hex escape swallows every hex digit
    // after it: \x99 followed directly by 234 would be read as one oversized escape. The separator
    // there is one character of three UTF-8 bytes, so taking the first byte alone would fail.
    struct Case {
        const char *ini, *text;
    } cases[] = {
        {"sThousand=\n", "1234567"},
        {"sThousand=.\n", "1.234.567"},
        {"sThousand=\" \"\n", "1 234 567"},
        {"sThousand=\xE2\x80\x99xyz\n", "1\xE2\x80\x99"
                                        "234\xE2\x80\x99"
                                        "567"}, // first character only
    };
    for (const Case &c : cases) {
        WriteIntl(c.ini);
        EXPECT_EQ(FormatInt64Grouped(1234567), c.text) << c.ini;
    }
    // Cached until reset.
    WriteIntl("sThousand=,\n");
    EXPECT_EQ(FormatInt64Grouped(1234), "1,234");
    // Written straight to the file, not through WriteIntl, so the cached comma stays in force
    // until ResetIntlCache. The temporary stream closes at the end of the statement, so the new
    // content is on disk before the next call.
    std::ofstream(configDir() + "/win.ini") << "[intl]\nsThousand=.\n";
    EXPECT_EQ(FormatInt64Grouped(1234), "1,234");
    ResetIntlCache();
    EXPECT_EQ(FormatInt64Grouped(1234), "1.234");
}

// The lower limit is -2147483647, one above the 32-bit minimum, so the range is symmetric and even
// -2147483648 itself is moved. Reals are cut towards zero (-3.9 gives -3), and NaN gives 0.
TEST_F(NumDate, ClampsAndConverts) {
    EXPECT_EQ(ClampInt64ToLong(-2147483648LL), -2147483647);
    EXPECT_EQ(ClampInt64ToLong(5000000000LL), 2147483647);
    EXPECT_EQ(ClampInt64ToLong(-5000000000LL), -2147483647);
    EXPECT_EQ(ClampInt64ToLong(-12), -12);
    EXPECT_EQ(ClampRealToLong(3.9), 3);
    EXPECT_EQ(ClampRealToLong(-3.9), -3);
    EXPECT_EQ(ClampRealToLong(1e12), 2147483647);
    EXPECT_EQ(ClampRealToLong(-1e12), -2147483647);
    EXPECT_EQ(ClampRealToLong(std::numeric_limits<double>::quiet_NaN()), 0);
    // The low half comes first. Both halves are unsigned, so a set top bit in the low half must
    // not spread into the high half.
    EXPECT_EQ(JoinInt64(0x89ABCDEF, 0x01234567), 0x0123456789ABCDEFLL);
    EXPECT_EQ(JoinInt64(0xFFFFFFFF, 0xFFFFFFFF), -1);

    // With a comma configured, a point is still accepted, so both 1.5 and 2,25 parse. Surrounding
    // blanks are ignored, but trailing junk voids the whole number: 1.5x gives 0, not 1.5.
    WriteIntl("sDecimal=,\n");
    struct Case {
        const char *text;
        double v;
    } cases[] = {{"1.5", 1.5}, {" 2,25 ", 2.25}, {"-7", -7},  {"+3", 3},
                 {"abc", 0},   {"", 0},          {"1.5x", 0}, {"1e3", 1000}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(TextToReal(c.text), c.v) << c.text;
}

// The expected stamps spell out the layout: year minus 1980 shifted by 9, month by 5, then day;
// hour shifted by 11, minute by 5, then half the seconds. For 2107-12-31 23:59:58 the date word is
// 127, 12 and 31, or 0xFF9F, and the time word is 23, 59 and 29, or 0xBF7D.
TEST_F(NumDate, PacksAndUnpacksDosStamps) {
    struct Case {
        TDosTimeParts parts;
        uint32_t stamp;
    } cases[] = {
        {{1980, 1, 1, 0, 0, 0}, 0x00210000u},
        {{2107, 12, 31, 23, 59, 58}, 0xFF9FBF7Du},
        {{1998, 3, 5, 13, 45, 30},
         (uint32_t((18 << 9) | (3 << 5) | 5) << 16) | ((13 << 11) | (45 << 5) | 15)},
        {{2024, 2, 29, 12, 0, 2}, (uint32_t((44 << 9) | (2 << 5) | 29) << 16) | ((12 << 11) | 1)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PackDosDateTime(c.parts), c.stamp);
        EXPECT_EQ(UnpackDosDateTime(DosDateOf(c.stamp), DosTimeOf(c.stamp)), c.parts);
    }
    // Odd seconds are stored as the even second below.
    EXPECT_EQ(UnpackDosDateTime(DosDateOf(DosStamp(2000, 1, 1, 0, 0, 59)),
                                DosTimeOf(DosStamp(2000, 1, 1, 0, 0, 59)))
                  .second,
              58);
    // Every stamp of one day round-trips.
    for (uint16_t t = 0; t < (24 << 11); ++t) {
        // Skips bit patterns that are no time of day: six minute bits reach 63, and five bits of
        // half seconds reach 31, which would be 62 seconds.
        if (((t >> 5) & 63) > 59 || (t & 31) > 29)
            continue;
        // 0x5865 is 2024-03-05: 44 years after 1980, month 3, day 5.
        TDosTimeParts p = UnpackDosDateTime(0x5865, t);
        // ASSERT ends the test at the first mismatch, which avoids one message for each of the
        // thousands of stamps.
        ASSERT_EQ(PackDosDateTime(p), (uint32_t(0x5865) << 16) | t);
    }
}

// idate 0 reads month, day, year; 1 reads day, month, year; 2 reads year, month, day. Slash, point
// and dash work with no separator configured. Two-digit years turn at 80: 80 is 1980, while 79 is
// 2079.
TEST_F(NumDate, ParsesDatesInEveryOrder) {
    struct Case {
        int order;
        const char *text;
        // Wider than a stamp so that -1 can mark a failed parse while stamps with the top bit set,
        // such as those of 2107, stay positive.
        int64_t stamp;
    } cases[] = {
        {0, "12/31/99", DosStamp(1999, 12, 31)},
        {0, "1/2/05", DosStamp(2005, 1, 2)},
        {1, "31.12.1999", DosStamp(1999, 12, 31)},
        {1, "5-3-80", DosStamp(1980, 3, 5)},
        {2, "2024.02.29", DosStamp(2024, 2, 29)},
        {2, "79-1-1", DosStamp(2079, 1, 1)},
        {1, "1.2", DosStamp(2000, 2, 1)}, // a missing year is 0: 2000
        {0, "a/1/99", -1},
        {0, "", -1},
        {1, "1.1.1979", -1}, // before what a stamp can hold
        {1, "1.1.2108", -1},
        {1, "1.13.2000", -1},
        {1, "32.1.2000", -1},
        {1, "31.12.2107", DosStamp(2107, 12, 31)},
    };
    for (const Case &c : cases) {
        WriteIntl("idate=" + std::to_string(c.order) + "\n");
        EXPECT_EQ(ParseDateText(c.text), c.stamp) << c.order << " " << c.text;
    }
    // The order is read anew on every call, without a cache reset.
    std::ofstream(configDir() + "/win.ini") << "[intl]\nidate=2\n";
    EXPECT_EQ(ParseDateText("2001.02.03"), DosStamp(2001, 2, 3));
}

// The pattern shown as a hint is the order a typed date is read in: its
// fields filled in give that very date back, whatever the settings say.
TEST_F(NumDate, DateTextPatternIsTheOrderDatesAreReadIn) {
    struct Case {
        const char *ini; // null: no win.ini, the locale decides
        const char *pattern;
    } cases[] = {
        {nullptr, "MM/dd/yyyy"}, // C and en_US both put the month first
        {"idate=0\nsdate=-\n", "MM-dd-yyyy"},
        {"idate=1\nsdate=.\n", "dd.MM.yyyy"},
        {"idate=1\nsdate=\n", "dd.MM.yyyy"},
        {"idate=2\nsdate=/\n", "yyyy/MM/dd"},
    };
    for (const Case &c : cases) {
        if (c.ini != nullptr)
            WriteIntl(c.ini);
        else
            std::remove((configDir() + "/win.ini").c_str());
        const std::string pattern = DateTextPattern();
        EXPECT_EQ(pattern, c.pattern) << (c.ini ? c.ini : "locale");
        std::string typed = pattern;
        // Day 1, month 2 and year 3 all differ, so any swapped pair of fields yields another date.
        // For yyyy/MM/dd the typed text becomes 03/02/01, which must parse as 2003-02-01.
        typed.replace(typed.find("dd"), 2, "01");
        typed.replace(typed.find("MM"), 2, "02");
        typed.replace(typed.find("yyyy"), 4, "03");
        EXPECT_EQ(ParseDateText(typed), DosStamp(2003, 2, 1)) << typed;
    }
    // Changed between two dialogs, without a cache reset: the hint follows.
    std::ofstream(configDir() + "/win.ini") << "[intl]\nidate=2\nsdate=-\n; changed\n";
    EXPECT_EQ(DateTextPattern(), "yyyy-MM-dd");
}

// A lower-case a or p is enough as a suffix. 12:30am becomes hour 0, 12:00p stays 12, and 13:00pm
// is not pushed past 13. Missing minutes count as 0, and -1 reports a failed parse.
TEST_F(NumDate, ParsesTimes) {
    // Packs the time word by arithmetic, independently of PackDosDateTime: 13:05 is 13 * 2048 + 5
    // * 32 = 26784.
    auto T = [](int h, int m, int s) { return int32_t(h * 2048 + m * 32 + s / 2); };
    struct Case {
        const char *text;
        int32_t time;
    } cases[] = {
        {"12:30am", T(0, 30, 0)},
        {"1:05pm", T(13, 5, 0)},
        {"12:00p", T(12, 0, 0)},
        {"11:59a", T(11, 59, 0)},
        {"23:59:59", T(23, 59, 58)},
        {"7", T(7, 0, 0)},
        {"1:05PM", T(1, 5, 0)}, // upper case does not count
        {"x1:00", -1},
        {"", -1},
        {"24:00", -1},
        {"10:60", -1},
        {"13:00pm", T(13, 0, 0)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseTimeText(c.text), c.time) << c.text;
}

// An idate outside 0 to 2, here 7, formats as year, month, day. The stamp carries a time of day as
// well, which must not affect the date text.
TEST_F(NumDate, FormatsDatesInIntlOrder) {
    uint32_t s = DosStamp(1998, 3, 5, 13, 7, 9);
    struct Case {
        const char *ini;
        const char *two, *four;
    } cases[] = {
        {"idate=0\nsdate=/\n", "03/05/98", "03/05/1998"},
        {"idate=1\nsdate=.\n", "05.03.98", "05.03.1998"},
        {"idate=2\nsdate=.\n", "98.03.05", "1998.03.05"},
        {"idate=2\nsdate=\n", "98.03.05", "1998.03.05"}, // empty separator gives "."
        {"idate=7\nsdate=-\n", "98-03-05", "1998-03-05"},
    };
    for (const Case &c : cases) {
        WriteIntl(c.ini);
        EXPECT_EQ(FormatDosDate(s, false), c.two) << c.ini;
        EXPECT_EQ(FormatDosDate(s, true), c.four) << c.ini;
    }
    WriteIntl("idate=1\nsdate=.\n");
    // The two-digit year keeps its leading zero: 2005 gives 05, not 5.
    EXPECT_EQ(FormatDosDate(DosStamp(2005, 1, 2), false), "02.01.05");
}

// On the 12-hour clock, hours 0 and 12 both show as 12, told apart by a and p, and 13 shows as
// 01p. The suffix follows the last field, whether that is minutes or seconds.
TEST_F(NumDate, FormatsTimes) {
    WriteIntl("stime=:\n");
    struct Case {
        bool ampm;
        uint32_t stamp;
        const char *brief, *full;
    } cases[] = {
        {false, DosStamp(2000, 1, 1, 0, 15, 4), "00:15", "00:15:04"},
        {false, DosStamp(2000, 1, 1, 13, 0, 0), "13:00", "13:00:00"},
        {true, DosStamp(2000, 1, 1, 0, 15, 0), "12:15a", "12:15:00a"},
        {true, DosStamp(2000, 1, 1, 13, 0, 0), "01:00p", "01:00:00p"},
        {true, DosStamp(2000, 1, 1, 12, 30, 0), "12:30p", "12:30:00p"},
        {true, DosStamp(2000, 1, 1, 11, 59, 58), "11:59a", "11:59:58a"},
    };
    for (const Case &c : cases) {
        ShowAMPM = c.ampm;
        EXPECT_EQ(FormatDosTime(c.stamp, false), c.brief);
        EXPECT_EQ(FormatDosTime(c.stamp, true), c.full);
    }
    ShowAMPM = false;
    WriteIntl("stime=.\n");
    EXPECT_EQ(FormatDosTime(DosStamp(2000, 1, 1, 9, 5, 6), true), "09.05.06");
    // An empty time separator falls back to a colon, unlike the date separator, which falls back
    // to a point.
    WriteIntl("stime=\n");
    EXPECT_EQ(FormatDosTime(DosStamp(2000, 1, 1, 9, 5, 6), false), "09:05");
}

// A gap of 2 seconds counts as equal and one of 4 does not; beyond that, -1 means the first time
// is older. With OneHourDiff the same slack applies around a full hour: 09:00:02 is 3598 seconds
// away and equal, 11:00:04 is 3604 away and not. A whole day apart still differs.
TEST_F(NumDate, ComparesTimesWithTolerances) {
    uint32_t base = DosStamp(2020, 6, 15, 10, 0, 0);
    struct Case {
        uint32_t other;
        bool oneHour;
        int result; // of CompareDosTimes(base, other)
    } cases[] = {
        {DosStamp(2020, 6, 15, 10, 0, 2), false, 0},  {DosStamp(2020, 6, 15, 9, 59, 58), false, 0},
        {DosStamp(2020, 6, 15, 10, 0, 4), false, -1}, {DosStamp(2020, 6, 15, 9, 59, 56), false, 1},
        {DosStamp(2020, 6, 15, 11, 0, 0), false, -1}, {DosStamp(2020, 6, 15, 11, 0, 0), true, 0},
        {DosStamp(2020, 6, 15, 9, 0, 2), true, 0},    {DosStamp(2020, 6, 15, 11, 0, 4), true, -1},
        {DosStamp(2020, 6, 16, 10, 0, 0), true, -1},  {DosStamp(2019, 6, 15, 10, 0, 0), true, 1},
    };
    for (const Case &c : cases) {
        OneHourDiff = c.oneHour;
        EXPECT_EQ(CompareDosTimes(DosDateOf(base), DosTimeOf(base), DosDateOf(c.other),
                                  DosTimeOf(c.other)),
                  c.result)
            << std::hex << c.other << " onehour " << c.oneHour;
        // Swapping the arguments must flip the sign, so the tolerance has to work in both
        // directions.
        EXPECT_EQ(CompareDosTimes(DosDateOf(c.other), DosTimeOf(c.other), DosDateOf(base),
                                  DosTimeOf(base)),
                  -c.result);
    }
    // One hour apart across midnight: the same year, so seconds of the year decide.
    OneHourDiff = true;
    // The names refer to the hour of day; late is in fact the earlier moment. 2020 is a leap year,
    // so the two are 3600 seconds apart across the 29th of February.
    uint32_t late = DosStamp(2020, 2, 28, 23, 30, 0), early = DosStamp(2020, 2, 29, 0, 30, 0);
    EXPECT_EQ(CompareDosTimes(DosDateOf(late), DosTimeOf(late), DosDateOf(early), DosTimeOf(early)),
              0);
    // Across the new year they are not compared that way.
    uint32_t dec = DosStamp(2019, 12, 31, 23, 30, 0), jan = DosStamp(2020, 1, 1, 0, 30, 0);
    EXPECT_EQ(CompareDosTimes(DosDateOf(dec), DosTimeOf(dec), DosDateOf(jan), DosTimeOf(jan)), -1);
    OneHourDiff = false;
}

TEST_F(NumDate, AddsHoursAcrossDaysMonthsAndYears) {
    struct Case {
        uint32_t from;
        int hours;
        uint32_t to;
    } cases[] = {
        {DosStamp(1999, 3, 1, 0, 30, 10), -1, DosStamp(1999, 2, 28, 23, 30, 10)},
        {DosStamp(2000, 3, 1, 0, 30, 0), -1, DosStamp(2000, 2, 29, 23, 30, 0)},
        {DosStamp(1999, 12, 31, 23, 30, 0), 1, DosStamp(2000, 1, 1, 0, 30, 0)},
        {DosStamp(2000, 1, 1, 5, 0, 0), -6, DosStamp(1999, 12, 31, 23, 0, 0)},
        {DosStamp(2000, 4, 30, 20, 0, 0), 5, DosStamp(2000, 5, 1, 1, 0, 0)},
        {DosStamp(2000, 4, 15, 20, 0, 0), 3, DosStamp(2000, 4, 15, 23, 0, 0)},
        {DosStamp(2000, 4, 15, 0, 0, 0), 23, DosStamp(2000, 4, 15, 23, 0, 0)},
        {DosStamp(2000, 4, 15, 0, 0, 0), -23, DosStamp(2000, 4, 14, 1, 0, 0)},
        // A stamp cannot leave its range: the ends hold instead of wrapping round.
        {DosStamp(1980, 1, 1, 0, 30, 0), -1, DosStamp(1980, 1, 1, 0, 0, 0)},
        {DosStamp(2107, 12, 31, 23, 30, 0), 1, DosStamp(2107, 12, 31, 23, 59, 58)},
    };
    for (const Case &c : cases) {
        // AddHoursToDosTime changes its argument in place, so it works on a copy and c.from stays
        // available for the failure message.
        uint32_t s = c.from;
        AddHoursToDosTime(s, c.hours);
        EXPECT_EQ(s, c.to) << std::hex << c.from << " " << std::dec << c.hours;
    }
}

// Rates switch to kbytes at 1000 but divide by 1024, so 1000 shows as 1.0 (0.977 rounded) and 1536
// as 1.5. Negative rates stay in bytes.
TEST_F(NumDate, RateAndRemainingTimeTexts) {
    WriteIntl("sDecimal=.\n");
    struct Rate {
        int64_t rate;
        const char *text;
    } rates[] = {{0, "0 bytes/s"},       {999, "999 bytes/s"},   {-5, "-5 bytes/s"},
                 {1000, "1.0 kbytes/s"}, {1536, "1.5 kbytes/s"}, {10485760, "10240.0 kbytes/s"}};
    for (const Rate &r : rates)
        EXPECT_EQ(FormatTransferRate(r.rate), r.text) << r.rate;

    // A previous estimate of 0 means no smoothing. From a minute up, the time is rounded to whole
    // minutes before the unit is chosen: 3569 s is 59.48 and shows 59 m, while 3590 s is 59.83,
    // rounds to 60 and shows 1:00 h. Zero, negative values and 2147483647 give an empty text.
    // Without smoothing, the last two cases would read 8 m and 25 m.
    struct Case {
        int64_t estimate, previous;
        const char *text;
    } cases[] = {
        {45, 0, "45 s"},
        {150, 0, "3 m"},
        {3700, 0, "1:02 h"},
        {3590, 0, "1:00 h"},
        {3569, 0, "59 m"},
        {0, 0, ""},
        {-3, 0, ""},
        {2147483647, 0, ""},
        {59, 0, "59 s"},
        // Within 20 seconds of the previous estimate: taken as it is.
        {1010, 1000, "17 m"},
        // A fall of 50 %: limited to (0.98 - 48 * 0.0025) * 1000 = 860 s.
        {500, 1000, "14 m"},
        // A rise of 50 %: (1.02 + 48 * 0.001) * 1000 = 1068 s.
        {1500, 1000, "18 m"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatRemainingTime(c.estimate, c.previous), c.text)
            << c.estimate << " after " << c.previous;
}

TEST_F(NumDate, MeasurementSystem) {
    WriteIntl("iMeasure=1\n");
    EXPECT_TRUE(UsesInches());
    WriteIntl("iMeasure=0\n");
    EXPECT_FALSE(UsesInches());
}

// The local time that `date` reports for a Unix time, as a DOS stamp.
uint32_t StampFromDateTool(time_t t) {
    // The tool has to see the same TZ as this process, so callers set the variable in the
    // environment before asking.
    std::string cmd = "date -d @" + std::to_string(t) + " '+%Y %m %d %H %M %S'";
    int y, mo, d, h, mi, s;
    // The fields come zero-padded; %d reads 08 as decimal, where %i would take the leading zero as
    // octal.
    int n = std::sscanf(qvtest::Shell(cmd).c_str(), "%d %d %d %d %d %d", &y, &mo, &d, &h, &mi, &s);
    // 0 cannot match a real stamp, whose month and day are at least 1, so a failed command shows
    // up as a mismatch.
    return n == 6 ? DosStamp(y, mo, d, h, mi, s) : 0;
}

TEST_F(NumDate, FullResolutionTimesAgreeWithTheSystemClock) {
    for (const char *zone : {"UTC", "Europe/Berlin", "America/New_York", "Asia/Kolkata"}) {
        setenv("TZ", zone, 1);
        // The C library may keep the previous zone until tzset is called, so each change of TZ is
        // followed by it.
        tzset();
        // The first time is 1980-01-02 00:00 UTC, a day past the lower limit, so New York, five
        // hours behind, still sees a date in 1980. The others include a leap day, a summer time
        // date and 2100, which no longer fits a signed 32-bit time.
        for (time_t t : {time_t(315619200), time_t(951782400), time_t(1719835263),
                         time_t(1700000001), time_t(4102444800)}) {
            // Almost a full extra second, which must be dropped and not rounded up into the next
            // one.
            timespec ts{t, 999999999};
            uint32_t stamp = TimespecToDosStamp(ts);
            EXPECT_EQ(stamp, StampFromDateTool(t)) << zone << " " << t;
            // Back to the second; odd seconds round down (these zones are whole minutes off UTC).
            EXPECT_EQ(DosStampToTimespec(stamp).tv_sec, t - t % 2) << zone << " " << t;
        }
    }
    setenv("TZ", "UTC", 1);
    tzset();
}

// Seven year bits end at 1980 + 127 = 2107. Times outside the range go to the nearest end instead
// of wrapping. UTC is set because the limits apply to local time, and another zone would move
// these boundary seconds.
TEST_F(NumDate, DosStampsClampToTheirRange) {
    setenv("TZ", "UTC", 1);
    tzset();
    struct Case {
        time_t t;
        uint32_t stamp;
    } cases[] = {
        {0, DosStamp(1980, 1, 1)},                        // 1970
        {315532799, DosStamp(1980, 1, 1)},                // 1979-12-31 23:59:59
        {315532800, DosStamp(1980, 1, 1)},                // 1980-01-01
        {4354819199, DosStamp(2107, 12, 31, 23, 59, 58)}, // 2107-12-31 23:59:59
        {4354819200, DosStamp(2107, 12, 31, 23, 59, 58)}, // 2108-01-01
        {-1000000000, DosStamp(1980, 1, 1)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TimespecToDosStamp(timespec{c.t, 0}), c.stamp) << c.t;
}

// Unix time 0 lies 11644473600 seconds after 1601, or 116444736000000000 units. The pair -1 s and
// 500000000 ns means half a second before 1970, hence 5000000 units less.
TEST_F(NumDate, FileTimesCount100NanosecondsSince1601) {
    struct Case {
        timespec ts;
        int64_t ft;
    } cases[] = {
        {{0, 0}, 116444736000000000LL},          {{0, 100}, 116444736000000001LL},
        {{1, 999999900}, 116444736019999999LL},  {{-11644473600LL, 0}, 0},
        {{-1, 500000000}, 116444735995000000LL},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TimespecToFileTime(c.ts), c.ft) << c.ts.tv_sec;
        timespec back = FileTimeToTimespec(c.ft);
        EXPECT_EQ(back.tv_sec, c.ts.tv_sec);
        EXPECT_EQ(back.tv_nsec, c.ts.tv_nsec);
    }
    // Sub-100 ns parts are dropped.
    EXPECT_EQ(TimespecToFileTime({0, 199}), 116444736000000001LL);
    // One unit before 1601 must round the seconds down and keep tv_nsec between 0 and 999999999,
    // giving -11644473601 s plus 999999900 ns.
    timespec neg = FileTimeToTimespec(-1);
    EXPECT_EQ(neg.tv_sec, -11644473601LL);
    EXPECT_EQ(neg.tv_nsec, 999999900);
}

} // namespace
