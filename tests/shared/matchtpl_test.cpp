// Search templates read from [searches] of a private settings file and matched
// against real files in a private folder; colour filters from [Colors].
#include "shared/matchtpl.h"

#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/locations.h"
#include "platform/core/profile.h"
#include "shared/filesys.h"
#include "shared/numdate.h"
#include "shared/startenv.h"
#include "testutil/dialogs.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using qvtest::RecordingProvider;

// UTC seconds of a calendar time (tests run with TZ=UTC, so local = UTC).
std::time_t Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0. timegm reads the fields as UTC, whereas
    // mktime would apply the local zone.
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return timegm(&t);
}

// Packs a calendar time into a DOS stamp, with the date in the upper 16 bits and the time in the
// lower 16. Later times therefore give larger numbers, and a day's limits can be built by changing
// the lower half alone. DOS seconds go in steps of two, which is why the tests use even ones.
uint32_t Stamp(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    TDosTimeParts p;
    p.year = uint16_t(y);
    p.month = uint16_t(mo);
    p.day = uint16_t(d);
    p.hour = uint16_t(h);
    p.minute = uint16_t(mi);
    p.second = uint16_t(s);
    return PackDosDateTime(p);
}

// Gives each test its own folder with settings and sample files. Define writes a template into the
// settings, Load reads it back, and Matching runs it over the files folder. The date format,
// settings name, dialog provider, unpacker and colour filters live outside the object, so SetUp
// and TearDown must set and undo them.
class MatchTemplateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = qvtest::MakeTempDir("qv-tmpl1");
        ASSERT_FALSE(root_.empty());
        std::filesystem::create_directory(files());
        // Traversable for the unprivileged child of the unreadable-file case.
        chmod(root_.c_str(), 0755);
        chmod(files().c_str(), 0755);
        qvtest::UsePrivateFolders(root_);
        // Dates are typed year-month-day in these tests.
        std::ofstream(root_ + "/config/win.ini") << "[intl]\nidate=2\nsdate=-\n";
        // The date format may already be cached from earlier use. Without this, the year-month-day
        // order just written might not be picked up.
        ResetIntlCache();
        MainIniPath = "QORVAN.INI";
        // The matcher expects program-style paths with backslashes, while the tests create files
        // through Linux paths. Both names refer to the same folder.
        filesProg_ = LinuxToProgram(files());
        SetDialogProvider(&provider_);
    }
    void TearDown() override {
        // provider_ is a member and dies with the fixture, so the global pointer to it must be
        // cleared first. The unpacker and filters are undone here rather than in the tests,
        // because a failed ASSERT leaves a test early.
        SetDialogProvider(nullptr);
        SetTemplateUnpacker(nullptr);
        FreeColorFilters();
        ResetIntlCache();
        // root_ is empty when the folder could not be made, and then there is nothing to remove.
        if (!root_.empty())
            std::filesystem::remove_all(root_);
    }

    std::string files() const { return root_ + "/files"; }
    std::string ini() const { return root_ + "/config/QORVAN.INI"; }

    void Set(const char *section, const std::string &key, const std::string &value) {
        // A failed ASSERT returns only from this helper. The calling test is marked as failed but
        // runs on.
        ASSERT_TRUE(WritePrivateProfileString(section, key.c_str(), value.c_str(), MainIniPath));
    }
    // Stores a template the way Find Files does.
    void Define(const std::string &name, const std::string &searchFor, const std::string &text,
                const std::string &flags) {
        // A template is four keys sharing the name as prefix. The tests below count on that number
        // and on these suffixes.
        Set("searches", name + "_SearchFor", searchFor);
        Set("searches", name + "_SearchIn", "c:\\");
        Set("searches", name + "_SearchText", text);
        Set("searches", name + "_SearchFlags", flags);
    }
    TMatchFile Load(const std::string &name) {
        TMatchFile tpl;
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. After a
        // failure the caller still gets the template as the load left it.
        EXPECT_TRUE(LoadSearchTemplate(tpl, name)) << name;
        return tpl;
    }

    void MakeFile(const std::string &name, const std::string &content = "x") {
        std::ofstream(files() + "/" + name, std::ios::binary) << content;
    }
    void SetMTime(const std::string &name, std::time_t t) {
        // Access and modification time are both set, with zero nanoseconds, so the stamp falls
        // exactly on the given second.
        timespec times[2] = {{t, 0}, {t, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (files() + "/" + name).c_str(), times, 0), 0);
    }

    // Names in the folder (listed through the file system layer, with their
    // real dates, sizes and attributes) that the template accepts.
    std::set<std::string> Matching(const TMatchFile &tpl) {
        std::set<std::string> found;
        TFindEntry entry;
        // The attribute argument must let hidden files and folders through, as AttributeStates
        // expects ".hidden" and "sub" to be listed.
        int searchErr = FindFirstEntry(filesProg_ + "\\*.*", 0x37, entry);
        while (searchErr == FS_OK) {
            if (entry.Name != "." && entry.Name != "..") {
                bool abort = false;
                if (FileMatchesTemplate(filesProg_, entry.Name, entry.Time, entry.Size, entry.Attr,
                                        false, nullptr, "", abort, tpl))
                    found.insert(entry.Name);
                // No archive entry is unpacked on this path, so nothing may report a user abort.
                EXPECT_FALSE(abort);
            }
            searchErr = FindNextEntry(entry);
        }
        // Runs after the loop whichever call ended it, so the search is closed on the way out.
        FindCloseEntry(entry);
        return found;
    }

    std::string root_;
    std::string filesProg_;
    RecordingProvider provider_;
};

using Names = std::set<std::string>;

// The text is cut at its last backslash. What remains decides the kind: a wildcard or "|" makes a
// mask, a plain name with a dot must match as a whole, and one without a dot may match any part of
// a name. Nothing, or "*.*", means all files.
TEST_F(MatchTemplateTest, SearchForTextSplitsDirectoryAndChoosesNameKind) {
    struct Case {
        const char *searchFor, *dir, *mask;
        int kind;
    } cases[] = {
        {"c:\\doc\\*.txt", "c:\\doc", "*.txt", TNK_MASK},
        {"readme", "", "readme", TNK_PART},
        {"readme.txt", "", "readme.txt", TNK_PLAIN},
        {"", "", "*.*", TNK_ALL_FILES},
        {"*.*", "", "*.*", TNK_ALL_FILES},
        {"c:\\doc\\", "c:\\doc", "*.*", TNK_ALL_FILES},
        {"d:\\a\\b\\rep?rt", "d:\\a\\b", "rep?rt", TNK_MASK},
        {"*.txt|old*", "", "*.txt|old*", TNK_MASK},
    };
    for (const Case &c : cases) {
        TMatchFile tpl;
        ParseTemplateNameMask(c.searchFor, tpl);
        EXPECT_EQ(tpl.dirPart, c.dir) << c.searchFor;
        EXPECT_EQ(tpl.nameMask, c.mask) << c.searchFor;
        EXPECT_EQ(tpl.nameKind, c.kind) << c.searchFor;
    }
}

// The flags are eleven fields split by "|", counted from 0: archives, a row of switches, from
// date, to date, age, age unit, size comparison, size number, size unit, attributes, duplicate
// search. In "0|00000200|||||||||0000" only the first two and the last are filled.
TEST_F(MatchTemplateTest, LoadsEveryFlagField) {
    Define("all off", "*.*", "", "0|00000200|||||||||0000");
    TMatchFile off = Load("all off");
    EXPECT_FALSE(off.searchArchives || off.findTextOn || off.wholeWords || off.caseSensitive ||
                 off.dosCharset || off.notContaining || off.attrActive || off.dupeFinder ||
                 off.sameContents || off.mustBeCompressed || off.mustNotBeCompressed ||
                 off.hexText || off.unicode);
    // The duplicate digits for name and size are stored the other way round: 0000 means both are
    // compared.
    EXPECT_TRUE(off.sameName);
    EXPECT_TRUE(off.sameSize);
    EXPECT_EQ(off.dateMode, TDM_NONE);
    EXPECT_EQ(off.sizeMode, TSM_NONE);
    EXPECT_EQ(off.nameKind, TNK_ALL_FILES);

    Define("full", "c:\\x\\*.c", "MixedCase",
           "1|11010011|2001-01-02 10:30|2001-02-03|||1|5|1|01221|1010");
    // In 11010011 the first digit is whole words, the second case, the fourth "not containing",
    // and the last two hex and Unicode. The sixth is the compressed condition, where 0 demands an
    // uncompressed file, 1 a compressed one and 2 doesn't care.
    TMatchFile t = Load("full");
    EXPECT_TRUE(t.searchArchives);
    EXPECT_TRUE(t.findTextOn);
    EXPECT_TRUE(t.wholeWords);
    EXPECT_TRUE(t.caseSensitive);
    EXPECT_FALSE(t.dosCharset);
    EXPECT_TRUE(t.notContaining);
    EXPECT_FALSE(t.mustBeCompressed);
    EXPECT_TRUE(t.mustNotBeCompressed);
    EXPECT_TRUE(t.hexText);
    EXPECT_TRUE(t.unicode);
    EXPECT_EQ(t.findText, "MixedCase"); // case-sensitive texts keep their case
    EXPECT_EQ(t.dateMode, TDM_BETWEEN);
    EXPECT_EQ(t.fromDate, Stamp(2001, 1, 2, 10, 30));
    // An end date without a time covers the whole day. Filling the lower half with ones puts the
    // limit after the last possible time of that day.
    EXPECT_EQ(t.toDate, (Stamp(2001, 2, 3) & 0xFFFF0000u) | 0xFFFF);
    EXPECT_EQ(t.sizeMode, TSM_LARGER);
    // The number 5 with unit 1 means kilobytes, stored already multiplied out to 5120 bytes.
    EXPECT_EQ(t.sizeValue, 5 * 1024);
    EXPECT_TRUE(t.attrActive);
    // Attribute digits stand for archive, read-only, hidden, system, directory. In 01221 the 0
    // goes to the must-clear set, the two 1s to the must-set set, and the 2s to neither.
    EXPECT_EQ(t.attrMustClear, FA_ARCHIVE);
    EXPECT_EQ(t.attrMustSet, FA_READONLY | FA_DIRECTORY);
    EXPECT_TRUE(t.dupeFinder);
    EXPECT_FALSE(t.sameContents);
    EXPECT_FALSE(t.sameName);
    EXPECT_TRUE(t.sameSize);
    EXPECT_EQ(t.dirPart, "c:\\x");

    Define("lower", "*.*", "MixedCase", "0|00000200|||||||||0000");
    // Without the case switch the text is lowered once at load time.
    EXPECT_EQ(Load("lower").findText, "mixedcase");
    EXPECT_TRUE(Load("lower").mustBeCompressed == false &&
                Load("lower").mustNotBeCompressed == false);

    // Short and missing fields read as empty; a short second field leaves
    // the compressed condition off.
    Define("short", "*.*", "", "1|1");
    TMatchFile s = Load("short");
    EXPECT_TRUE(s.searchArchives);
    EXPECT_TRUE(s.wholeWords);
    EXPECT_FALSE(s.mustNotBeCompressed);
    EXPECT_EQ(s.sizeMode, TSM_NONE);
    EXPECT_FALSE(s.attrActive);
    // A missing last field leaves the name comparison off, unlike 0000, which turns it on.
    EXPECT_FALSE(s.sameName);

    // Size comparison field: anything but empty, "1" and "2" means equal.
    for (auto [field, mode] :
         {std::pair{"0", TSM_EQUAL}, {"1", TSM_LARGER}, {"2", TSM_SMALLER}, {"x", TSM_EQUAL}}) {
        // Four empty fields, two dates and the age with its unit, come before the comparison. Unit
        // 0 is plain bytes, so 7 stays 7.
        Define("sz", "*.*", "", std::string("0|00000200|||||") + field + "|7|0||0000");
        TMatchFile z = Load("sz");
        EXPECT_EQ(z.sizeMode, mode) << field;
        EXPECT_EQ(z.sizeValue, 7);
    }
    // Attribute field of the wrong length is no condition.
    Define("attr4", "*.*", "", "0|00000200||||||||1111|0000");
    EXPECT_FALSE(Load("attr4").attrActive);
}

TEST_F(MatchTemplateTest, MissingTemplateDoesNotLoad) {
    TMatchFile tpl;
    // A leftover value, to show that a load that fails still clears the template instead of
    // leaving old conditions in it.
    tpl.sizeMode = TSM_EQUAL;
    EXPECT_FALSE(LoadSearchTemplate(tpl, "nothing"));
    // A search mask without the flags key is not a complete template, so this one must fail as
    // well.
    Set("searches", "noflags_SearchFor", "*.txt");
    EXPECT_FALSE(LoadSearchTemplate(tpl, "noflags"));
    EXPECT_EQ(tpl.sizeMode, TSM_NONE);
}

// The same name rules seen through stored templates and real files. With "*.txt *.doc|b*", "b.txt"
// passes the first part and is excluded by the second, while "readme.txt.bak" fits neither wanted
// mask. "readme" finds any name containing it, but "readme.txt" finds only "README.TXT" because it
// must fit completely.
TEST_F(MatchTemplateTest, NameMasksWithExclusions) {
    for (const char *n : {"a.txt", "b.txt", "c.doc", "d.bin", "MyReadme.doc", "README.TXT",
                          "readme.txt.bak", "noext"})
        MakeFile(n);
    struct Case {
        const char *searchFor;
        Names expected;
    } cases[] = {
        {"*.txt *.doc|b*", {"a.txt", "c.doc", "MyReadme.doc", "README.TXT"}},
        {"*.txt;*.doc|*read*", {"a.txt", "b.txt", "c.doc"}},
        {"readme", {"MyReadme.doc", "README.TXT", "readme.txt.bak"}},
        {"readme.txt", {"README.TXT"}},
        {"*.", {"noext"}},
        {"|*.txt *.doc", {"d.bin", "noext", "readme.txt.bak"}},
    };
    for (const Case &c : cases) {
        Define("names", c.searchFor, "", "0|00000200|||||||||0000");
        EXPECT_EQ(Matching(Load("names")), c.expected) << c.searchFor;
    }
}

// "before" and "late" carry 23:59:58, the last second a DOS stamp can hold, and "morning" and
// "after" lie exactly on midnight. A day limit that is off by one step would therefore change the
// expected sets.
TEST_F(MatchTemplateTest, DateRangeWithAndWithoutTimes) {
    struct File {
        const char *name;
        std::time_t t;
    } filesAt[] = {
        {"before", Utc(2000, 12, 30, 23, 59, 58)}, {"morning", Utc(2000, 12, 31, 0, 0, 0)},
        {"noon", Utc(2000, 12, 31, 12, 0, 0)},     {"late", Utc(2000, 12, 31, 23, 59, 58)},
        {"after", Utc(2001, 1, 1, 0, 0, 0)},
    };
    for (const File &f : filesAt) {
        MakeFile(f.name);
        SetMTime(f.name, f.t);
    }
    struct Case {
        const char *from, *to;
        Names expected;
    } cases[] = {
        {"2000-12-31", "2000-12-31", {"morning", "noon", "late"}},
        {"2000-12-31 12:00", "", {"noon", "late", "after"}},
        {"", "2000-12-31 11:59", {"before", "morning"}},
        {"2000-12-31", "", {"morning", "noon", "late", "after"}},
        {"2001-1-1", "2001-12-31", {"after"}},
    };
    for (const Case &c : cases) {
        Define("dates", "*.*", "",
               std::string("0|00000200|") + c.from + "|" + c.to + "|||||||0000");
        // Both limits are inclusive: "2000-12-31 12:00" still accepts "noon", stamped exactly
        // 12:00:00. An empty side leaves the range open in that direction.
        EXPECT_EQ(Matching(Load("dates")), c.expected) << c.from << " / " << c.to;
    }
}

TEST_F(MatchTemplateTest, EntriesWithoutUsableDateFailDateConditions) {
    TMatchFile tpl;
    // With a from date of 0 any stamp would pass a plain comparison. The three special stamps
    // below must therefore be turned away by a separate check, not by the range.
    tpl.dateMode = TDM_FROM;
    tpl.fromDate = 0;
    bool abort = false;
    EXPECT_TRUE(
        FileMatchesTemplate("", "f", Stamp(1990, 1, 1), 1, 0, false, nullptr, "", abort, tpl));
    for (uint32_t stamp : {0u, 0xFFFFFFFFu, 0xFFFFFFFEu})
        EXPECT_FALSE(FileMatchesTemplate("", "f", stamp, 1, 0, false, nullptr, "", abort, tpl))
            << stamp;
    // Without a date condition the same unusable stamp does no harm and the entry matches.
    tpl.dateMode = TDM_NONE;
    EXPECT_TRUE(FileMatchesTemplate("", "f", 0, 1, 0, false, nullptr, "", abort, tpl));
}

TEST_F(MatchTemplateTest, ParsedDatesAndUnreadableDates) {
    // One template is reused throughout, so each call has to overwrite the limit left by the one
    // before it. The first argument selects the side: true sets toDate, false sets fromDate.
    TMatchFile tpl;
    ParseTemplateDate(true, "2000-12-31", tpl);
    EXPECT_EQ(tpl.toDate, (Stamp(2000, 12, 31) & 0xFFFF0000u) | 0xFFFF);
    ParseTemplateDate(true, "", tpl);
    EXPECT_EQ(tpl.toDate, 0xFFFFFFFFu);
    ParseTemplateDate(false, "2000-12-31 8:15", tpl);
    EXPECT_EQ(tpl.fromDate, Stamp(2000, 12, 31, 8, 15));
    ParseTemplateDate(false, "", tpl);
    EXPECT_EQ(tpl.fromDate, 0u);
    // Text that is no date bounds nothing; a bad time leaves the date alone.
    ParseTemplateDate(false, "yesterday", tpl);
    EXPECT_EQ(tpl.fromDate, 0u);
    ParseTemplateDate(true, "soon", tpl);
    EXPECT_EQ(tpl.toDate, 0xFFFFFFFFu);
    // The hour is out of range, so only the date counts and the limit falls back to midnight.
    ParseTemplateDate(false, "2000-12-31 99:99", tpl);
    EXPECT_EQ(tpl.fromDate, Stamp(2000, 12, 31));
}

// Minutes and hours are taken off the exact time: 90 minutes before 12:34:56 is 11:04:56. Days and
// longer units land on midnight, so three days back from 15 February is the start of the 12th.
// Months and years follow the calendar, and 13 months back crosses two year ends to January 2000.
TEST_F(MatchTemplateTest, AgeCountsBackFromNow) {
    const std::time_t now = Utc(2001, 2, 15, 12, 34, 56);
    struct Case {
        const char *age;
        int unit;
        uint32_t from;
    } cases[] = {
        {"2", TAU_MONTHS, Stamp(2000, 12, 15)},
        {"13", TAU_MONTHS, Stamp(2000, 1, 15)},
        {"1", TAU_MONTHS, Stamp(2001, 1, 15)},
        {"30", TAU_YEARS, Stamp(1980, 2, 15)},
        {"1", TAU_YEARS, Stamp(2000, 2, 15)},
        {"90", TAU_MINUTES, Stamp(2001, 2, 15, 11, 4, 56)},
        {"2", TAU_HOURS, Stamp(2001, 2, 15, 10, 34, 56)},
        {"3", TAU_DAYS, Stamp(2001, 2, 12)},
        {"2", TAU_WEEKS, Stamp(2001, 2, 1)},
        {"lots", TAU_DAYS, Stamp(2001, 2, 14)}, // not a number counts as 1
    };
    for (const Case &c : cases) {
        TMatchFile tpl;
        // The time is passed in, which keeps these results the same on whatever day the test runs.
        ComputeTemplateAgeDate(c.age, c.unit, tpl, now);
        EXPECT_EQ(tpl.fromDate, c.from) << c.age << " unit " << c.unit;
        EXPECT_EQ(tpl.dateMode, TDM_FROM);
        // The typed age is kept beside the computed date, so the date can be worked out again when
        // the clock has moved on.
        EXPECT_EQ(tpl.ageText, c.age);
    }
}

TEST_F(MatchTemplateTest, MaximumAgeAgainstRealFiles) {
    // Loading a template takes no time argument, so the file dates have to be set relative to the
    // real clock. The ages lie far from the limits: eight days is well past three days and well
    // inside two weeks, so a slow run or the rounding to midnight can't change the sets.
    const std::time_t now = std::time(nullptr);
    MakeFile("fresh");
    SetMTime("fresh", now - 3600);
    MakeFile("week");
    SetMTime("week", now - 8 * 86400);
    MakeFile("old");
    SetMTime("old", now - 400 * 86400);
    struct Case {
        const char *age, *unit;
        Names expected;
    } cases[] = {
        {"2", "0", {"fresh"}},         // hours
        {"3", "1", {"fresh"}},         // days
        {"2", "2", {"fresh", "week"}}, // weeks
        {"2", "4", {"fresh", "week", "old"}},
    };
    for (const Case &c : cases) {
        // The age and its unit are fields 4 and 5, after two empty dates.
        Define("age", "*.*", "", std::string("0|00000200|||") + c.age + "|" + c.unit + "|||||0000");
        TMatchFile tpl = Load("age");
        EXPECT_EQ(tpl.dateMode, TDM_FROM);
        EXPECT_EQ(Matching(tpl), c.expected) << c.age << " unit " << c.unit;
    }
    // An age without its unit field is no condition.
    Define("age", "*.*", "", "0|00000200|||5");
    EXPECT_EQ(Load("age").dateMode, TDM_NONE);
}

TEST_F(MatchTemplateTest, SizeComparisonsUseWholeSixtyFourBitSizes) {
    MakeFile("empty", "");
    // 1000 bytes is just under one kilobyte of 1024, so "2|1|1" (smaller than 1 KB) must include
    // this file.
    MakeFile("small", std::string(1000, 'a'));
    MakeFile("mega", std::string(1048576, 'b'));
    // Sparse: 3 GiB reads as negative in 32 bits, 4 GiB has low half 0.
    ASSERT_EQ(std::system(("truncate -s 3G " + files() + "/huge3").c_str()), 0);
    // If only the lower 32 bits were compared, this file would look empty and wrongly match
    // "0|0|0". Being sparse, it takes hardly any disk space.
    ASSERT_EQ(std::system(("truncate -s 4G " + files() + "/huge4").c_str()), 0);
    struct Case {
        const char *fields; // comparison|number|unit
        Names expected;
    } cases[] = {
        {"1|1|2", {"huge3", "huge4"}}, // > 1 MB
        {"1|0|0", {"small", "mega", "huge3", "huge4"}},
        {"2|1|1", {"empty", "small"}}, // < 1 KB
        {"0|1000|0", {"small"}},       // = 1000 bytes
        {"0|1024|1", {"mega"}},        // = 1024 KB
        {"0|3072|2", {"huge3"}},       // = 3 GiB
        {"0|0|0", {"empty"}},
        {"2|4096|2", {"empty", "small", "mega", "huge3"}},
        {"1|junk|0", {"small", "mega", "huge3", "huge4"}}, // not a number: 0
    };
    for (const Case &c : cases) {
        Define("size", "*.*", "", std::string("0|00000200|||||") + c.fields + "||0000");
        // Comparisons are strict. 4096 MB is exactly the size of "huge4", so "2|4096|2" leaves it
        // out, and "1|0|0" leaves out "empty".
        EXPECT_EQ(Matching(Load("size")), c.expected) << c.fields;
    }
}

// The attributes come from the Linux side: missing write permission makes a file read-only and a
// leading dot makes it hidden.
TEST_F(MatchTemplateTest, AttributeStates) {
    MakeFile("plain.txt");
    MakeFile("ro.txt");
    chmod((files() + "/ro.txt").c_str(), 0444);
    MakeFile(".hidden");
    std::filesystem::create_directory(files() + "/sub");
    // Order: archive, read-only, hidden, system, directory.
    struct Case {
        // 0 means the attribute must be absent, 1 that it must be present, and 2 that it doesn't
        // matter. In 20020 read-only, hidden and directory must be absent, which drops "ro.txt",
        // ".hidden" and "sub" and leaves "plain.txt".
        const char *attrs;
        Names expected;
    } cases[] = {
        {"21222", {"ro.txt"}},
        {"22122", {".hidden"}},
        {"22221", {"sub"}},
        {"22220", {"plain.txt", "ro.txt", ".hidden"}},
        {"20020", {"plain.txt"}},
        {"22202", {"plain.txt", "ro.txt", ".hidden", "sub"}}, // nothing is a system file here
        {"22212", {}},
        {"22222", {"plain.txt", "ro.txt", ".hidden", "sub"}},
    };
    for (const Case &c : cases) {
        Define("attr", "*.*", "", std::string("0|00000200||||||||") + c.attrs + "|0000");
        EXPECT_EQ(Matching(Load("attr")), c.expected) << c.attrs;
    }
}

// The third case shows that a directory counts as uncompressed: it passes when compression is
// forbidden and fails when it is required.
TEST_F(MatchTemplateTest, CompressedConditionAndDuplicateFinder) {
    struct Case {
        const char *flags;
        bool plainFile, compressedFile, dir;
    } cases[] = {
        {"0|00000200|||||||||0000", true, true, true},
        {"0|00000100|||||||||0000", false, true, false},
        {"0|00000000|||||||||0000", true, false, true},
        {"0|00000200|||||||||1011", true, true, false}, // duplicates: no directories
    };
    for (const Case &c : cases) {
        Define("cmp", "*.*", "", c.flags);
        TMatchFile tpl = Load("cmp");
        bool abort = false;
        const uint32_t date = Stamp(2001, 1, 1);
        // No file has to exist here. Without a text condition the decision rests on the passed
        // name, date, size, attributes and compressed flag, so the folder may stay empty.
        EXPECT_EQ(FileMatchesTemplate("", "f", date, 5, 0x20, false, nullptr, "", abort, tpl),
                  c.plainFile)
            << c.flags;
        EXPECT_EQ(FileMatchesTemplate("", "f", date, 5, 0x20, true, nullptr, "", abort, tpl),
                  c.compressedFile)
            << c.flags;
        EXPECT_EQ(FileMatchesTemplate("", "d", date, 0, 0x10, false, nullptr, "", abort, tpl),
                  c.dir)
            << c.flags;
    }
}

TEST_F(MatchTemplateTest, TextContainingAndNotContaining) {
    MakeFile("hello.txt", "Say Hello World");
    MakeFile("hellish.txt", "hellish weather");
    MakeFile("other.txt", "nothing here");
    MakeFile("data.zip", "Hello inside a fake archive");
    std::filesystem::create_directory(files() + "/sub");
    // A pipe without a writer blocks whoever opens it for reading, so a text search must not open
    // it. It matches only when there is no text, and like the folder it is missing even from "not
    // containing".
    ASSERT_EQ(mkfifo((files() + "/pipe").c_str(), 0644), 0);
    struct Case {
        const char *text, *flags;
        Names expected;
    } cases[] = {
        {"hello", "0|00000200|||||||||0000", {"hello.txt", "data.zip"}},
        {"HELLO", "0|00000200|||||||||0000", {"hello.txt", "data.zip"}},
        {"hello", "0|01000200|||||||||0000", {}}, // case-sensitive
        {"Hello", "0|01000200|||||||||0000", {"hello.txt", "data.zip"}},
        {"hell", "0|10000200|||||||||0000", {}}, // whole words
        {"hell", "0|00000200|||||||||0000", {"hello.txt", "hellish.txt", "data.zip"}},
        {"hello", "0|00010200|||||||||0000", {"hellish.txt", "other.txt"}}, // NOT containing
        {"hello", "1|00000200|||||||||0000", {"hello.txt"}}, // archives: not their bytes
        {"48 65 6c 6c 6f", "0|00000210|||||||||0000", {"hello.txt", "data.zip"}}, // hex
        {"",
         "0|00000200|||||||||0000",
         {"hello.txt", "hellish.txt", "other.txt", "data.zip", "sub", "pipe"}},
    };
    for (const Case &c : cases) {
        Define("text", "*.*", c.text, c.flags);
        // With the archives switch on, "data.zip" drops out although its bytes contain the word,
        // because archives are then meant to be searched by entry. "hell" as a whole word finds
        // nothing, since here it only occurs inside longer words.
        EXPECT_EQ(Matching(Load("text")), c.expected) << c.text << " " << c.flags;
    }
}

// A file the user cannot open never matches a text condition, not even "NOT
// containing". Root can open anything, so the check runs as nobody.
TEST_F(MatchTemplateTest, UnreadableFileNeverMatchesNotContaining) {
    MakeFile("secret.txt", "classified");
    chmod((files() + "/secret.txt").c_str(), 0000);
    MakeFile("open.txt", "public");
    chmod((files() + "/open.txt").c_str(), 0644);
    Define("not", "*.*", "xyz", "0|00010200|||||||||0000");
    Define("has", "*.*", "classified", "0|00000200|||||||||0000");
    // Both templates are loaded before the fork, so the child needs no access to the settings file
    // after giving up its rights.
    const TMatchFile notContaining = Load("not");
    const TMatchFile containing = Load("has");
    const uint32_t date = Stamp(2001, 1, 1);

    // The rights are dropped in a child process because the parent needs its own to finish the run
    // and remove the folder.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group goes first: once the user is nobody, the process may no longer change its
        // group. If the switch is refused, exit code 10 makes the test fail instead of passing
        // without having checked anything.
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
            _exit(10);
        bool abort = false;
        // gtest failures recorded in the child would not reach the parent, so each wrong answer
        // sets its own bit. An exit status of 5, for example, means that the first and third
        // checks failed.
        int code = 0;
        if (FileMatchesTemplate(filesProg_, "secret.txt", date, 10, 0x20, false, nullptr, "", abort,
                                notContaining))
            code |= 1;
        if (FileMatchesTemplate(filesProg_, "secret.txt", date, 10, 0x20, false, nullptr, "", abort,
                                containing))
            code |= 2;
        // The readable file still answers, so the child did search.
        if (!FileMatchesTemplate(filesProg_, "open.txt", date, 6, 0x20, false, nullptr, "", abort,
                                 notContaining))
            code |= 4;
        // Leaves at once, without returning through TearDown, which would delete the folder while
        // the parent still uses it.
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The exit code means something only after a normal exit. A child killed by a signal must be
    // reported as such.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A stand-in for archive handling: entry "a\note.txt" holds a greeting,
// "slow.txt" reports that the user pressed Esc, anything else is missing.
int g_unpackCalls = 0;
int FakeUnpack(int packerType, const std::string &archivePath, const std::string &entryName,
               const std::string &destFile, uint8_t attributes, uint64_t headerOffset,
               uint16_t &statusWord, int abortKey) {
    // Counted before the checks, so a call with wrong arguments shows up as well.
    ++g_unpackCalls;
    // Confirms that the matcher passes on the entry's attributes, the Esc key code and the header
    // offset. The 77 is set in the test below, and any difference ends in an error and so in a
    // failed match.
    if (attributes != 0x20 || abortKey != 27 || headerOffset != 77)
        return UNPACK_BAD_HEADER;
    // The target arrives as a program path and must be translated before a stream can open it.
    std::string linux;
    if (!ProgramToLinux(destFile, linux))
        return UNPACK_CANNOT_CREATE;
    if (entryName == "slow.txt") {
        // Leaves an unfinished file behind on purpose, so the test can see that the matcher cleans
        // up after an abort too.
        std::ofstream(linux) << "partial";
        return UNPACK_ABORTED;
    }
    if (entryName != "a\\note.txt")
        return UNPACK_CANNOT_READ;
    std::ofstream(linux) << "greetings from inside";
    return UNPACK_OK;
}

TEST_F(MatchTemplateTest, TextInsideArchiveEntries) {
    const std::string archive = filesProg_ + "\\pack.zip";
    // The temporary file in both spellings: the program path goes to the matcher, the Linux path
    // serves to check that the file is gone.
    const std::string temp = LinuxToProgram(root_ + "/tmp/QVS1.TMP");
    const std::string tempLinux = root_ + "/tmp/QVS1.TMP";
    Define("arc", "*.*", "inside", "1|00000200|||||||||0000");
    Define("noarc", "*.*", "inside", "0|00000200|||||||||0000");
    const TMatchFile tpl = Load("arc");

    ArchiveEntry entry;
    entry.type = PACKER_ZIP;
    entry.name = "a\\note.txt";
    // Must equal the offset FakeUnpack insists on, otherwise each unpacking would fail.
    entry.headerOffset = 77;
    const uint32_t date = Stamp(2001, 1, 1);
    bool abort = false;

    // No unpacker installed: nothing can be searched.
    EXPECT_FALSE(
        FileMatchesTemplate(archive, "note.txt", date, 21, 0x20, false, &entry, temp, abort, tpl));

    // From here on entries can be unpacked. The same call that just failed must now succeed, which
    // shows that only the unpacker was lacking.
    SetTemplateUnpacker(FakeUnpack);
    g_unpackCalls = 0;
    EXPECT_TRUE(
        FileMatchesTemplate(archive, "note.txt", date, 21, 0x20, false, &entry, temp, abort, tpl));
    EXPECT_FALSE(abort);
    EXPECT_FALSE(std::filesystem::exists(tempLinux)); // the copy is removed
    EXPECT_EQ(g_unpackCalls, 1);

    // Not searched without the archives switch, in CAB archives, or in
    // entries continued on another volume.
    EXPECT_FALSE(FileMatchesTemplate(archive, "note.txt", date, 21, 0x20, false, &entry, temp,
                                     abort, Load("noarc")));
    // Each variant is a copy of the working entry with one field changed, so a refusal can only
    // come from that field.
    ArchiveEntry cab = entry;
    cab.type = PACKER_CAB;
    EXPECT_FALSE(
        FileMatchesTemplate(archive, "note.txt", date, 21, 0x20, false, &cab, temp, abort, tpl));
    ArchiveEntry continued = entry;
    continued.flags = ARCF_CONTINUED;
    EXPECT_FALSE(FileMatchesTemplate(archive, "note.txt", date, 21, 0x20, false, &continued, temp,
                                     abort, tpl));
    // Still one call: the three refusals above were decided before anything was unpacked.
    EXPECT_EQ(g_unpackCalls, 1);

    ArchiveEntry missing = entry;
    // FakeUnpack doesn't know this name and reports a read error. That means no match, but it must
    // not look like an abort by the user.
    missing.name = "gone.txt";
    EXPECT_FALSE(FileMatchesTemplate(archive, "gone.txt", date, 21, 0x20, false, &missing, temp,
                                     abort, tpl));
    EXPECT_FALSE(abort);

    ArchiveEntry slow = entry;
    slow.name = "slow.txt";
    EXPECT_FALSE(
        FileMatchesTemplate(archive, "slow.txt", date, 21, 0x20, false, &slow, temp, abort, tpl));
    // The abort is reported through this reference, apart from the result, since "no match" alone
    // would not tell the caller that the user wants to stop.
    EXPECT_TRUE(abort);
    EXPECT_FALSE(std::filesystem::exists(tempLinux));
}

// Find Files searches inside exactly the files Enter opens as archives.
TEST_F(MatchTemplateTest, ArchiveExtensions) {
    // What counts is the text after the last dot, in any case, provided no backslash follows it.
    // "m.zip.txt" is therefore no archive, and in "dir.zip\x" the dot belongs to the folder.
    struct Case {
        const char *name;
        bool archive;
    } cases[] = {
        {"a.zip", true},       {"A.ZIP", true},    {"b.arj", true},      {"c.lzh", true},
        {"d.rar", true},       {"e.tar.gz", true}, {"f.tar", true},      {"g.jar", true},
        {"h.zipx", false},     {"i.tgz", true},    {"j.gzip", false},    {"zip", false},
        {"k.lha", true},       {"l.z", false},     {"m.zip.txt", false}, {"n.", false},
        {"dir.zip\\x", false}, {"o.uc2", true},    {"p.ACE", true},      {"q.Tgz", true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(HasArchiveExtension(c.name), c.archive) << c.name;
        const std::string_view name(c.name);
        const size_t dot = name.rfind('.');
        // IsArchiveExtension takes the extension without its dot, so names whose last dot is
        // missing or sits in a folder part are left out. For "e.tar.gz" it is asked about "gz"
        // alone and must still agree.
        if (dot != std::string_view::npos && name.find('\\', dot) == std::string_view::npos)
            EXPECT_EQ(IsArchiveExtension(name.substr(dot + 1)), c.archive) << c.name;
    }
}

TEST_F(MatchTemplateTest, ColourFiltersInSettingsOrder) {
    // Larger than 1 MB, plus a text condition that must be dropped on loading, because colouring a
    // file list can't open each file.
    Define("big", "*.*", "never opened", "0|00000200|||||1|1|2||0000");
    // A leading ">" names a stored template. Other values are mask lists.
    Set("Colors", "ColorFilter1", ">big");
    Set("Colors", "ColorFilter1Color", "255");
    Set("Colors", "ColorFilter2", "*.txt;*.doc|secret*");
    Set("Colors", "ColorFilter2Color", "65280");
    // A filter whose template is missing is left out without ending the list, unlike an empty one.
    Set("Colors", "ColorFilter3", ">no such template");
    Set("Colors", "ColorFilter3Color", "1");
    Set("Colors", "ColorFilter4", "*.bak");
    Set("Colors", "ColorFilter4Color", "16711680");
    Set("Colors", "ColorFilter5", "*.tmp");
    Set("Colors", "ColorFilter5Color", "blue");
    // Reading stops at the first empty filter.
    Set("Colors", "ColorFilter7", "*.*");
    Set("Colors", "ColorFilter7Color", "7");
    LoadColorFilters();

    const auto &table = ColorFilterTable();
    // Five filters are defined and one is skipped. ASSERT is needed because the lines below index
    // the table.
    ASSERT_EQ(table.size(), 4u);
    ASSERT_TRUE(table[0].tpl);
    EXPECT_FALSE(table[0].tpl->findTextOn);
    EXPECT_TRUE(table[0].tpl->findText.empty());
    // The semicolon has been turned into a blank, which also separates masks.
    EXPECT_EQ(table[1].masks, "*.txt *.doc|secret*");
    EXPECT_EQ(table[2].masks, "*.bak"); // the missing template's place is taken
    EXPECT_EQ(table[2].color, 16711680);
    EXPECT_EQ(table[3].color, -2); // "blue" is no number

    const uint32_t date = Stamp(2001, 1, 1);
    // Name and extension are passed separately, and a folder in front of the name is ignored. -2
    // means no colour of its own: "secret.txt" gets it through the exclusion, "x.tmp" through the
    // unreadable colour value of the filter it does match.
    struct Case {
        const char *name, *ext;
        uint64_t size;
        int32_t color;
    } cases[] = {
        {"notes", "txt", 10, 65280},
        {"c:\\dir\\notes", "doc", 10, 65280},
        {"secret", "txt", 10, -2},
        {"movie", "avi", 3ull << 30, 255}, // by the template, on its 64-bit size
        {"huge", "txt", 3ull << 30, 255},  // the first filter wins
        {"old", "bak", 1, 16711680},
        {"README", "", 1, -2},
        {"x", "tmp", 1, -2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetFileColor(c.name, c.ext, c.size, date, 0x20, false), c.color)
            << c.name << "." << c.ext;

    FreeColorFilters();
    EXPECT_TRUE(ColorFilterTable().empty());
    EXPECT_EQ(GetFileColor("notes", "txt", 10, date, 0x20, false), -2);
}

TEST_F(MatchTemplateTest, ColourFiltersSwitchedOff) {
    Set("Colors", "ColorFilter1", "*.txt");
    Set("Colors", "ColorFilter1Color", "255");
    // The switch is read while loading and leaves the table empty, even though a valid filter is
    // defined.
    Set("Configuration", "ColorFilters", "0");
    LoadColorFilters();
    EXPECT_TRUE(ColorFilterTable().empty());
    EXPECT_EQ(GetFileColor("a", "txt", 1, Stamp(2001, 1, 1), 0x20, false), -2);

    Set("Configuration", "ColorFilters", "1");
    // Changing the setting is not enough, the filters have to be loaded again before it takes
    // effect.
    LoadColorFilters();
    EXPECT_EQ(GetFileColor("a", "txt", 1, Stamp(2001, 1, 1), 0x20, false), 255);
}

TEST_F(MatchTemplateTest, ColourFilterAgesFollowTheClock) {
    Define("recent", "*.*", "", "0|00000200|||2|1|||||0000"); // two days
    Set("Colors", "ColorFilter1", ">recent");
    Set("Colors", "ColorFilter1Color", "99");
    LoadColorFilters();
    const std::time_t now = std::time(nullptr);
    timespec yesterday{now - 86400, 0};
    const uint32_t stamp = TimespecToDosStamp(yesterday);
    EXPECT_EQ(GetFileColor("f", "txt", 1, stamp, 0x20, false), 99);
    // Ten days later the two-day limit has moved past the file, although its stamp is unchanged.
    RefreshColorFilterAges(now + 10 * 86400);
    EXPECT_EQ(GetFileColor("f", "txt", 1, stamp, 0x20, false), -2);
    // Going back restores the colour, so the limit is computed afresh from the stored age each
    // time and not shifted further along.
    RefreshColorFilterAges(now);
    EXPECT_EQ(GetFileColor("f", "txt", 1, stamp, 0x20, false), 99);
}

TEST_F(MatchTemplateTest, SavedTemplateReadsBack) {
    // Square brackets would look like a section heading in the settings file, so they are saved as
    // round ones. The template can then be found only under the changed name.
    ASSERT_TRUE(SaveSearchTemplate(0, "my [big] files", "*.iso", "c:\\", "",
                                   "0|00000200|||||1|700|2||0000"));
    // A successful save must not put up any message.
    EXPECT_TRUE(provider_.asked.empty());
    TMatchFile tpl;
    EXPECT_FALSE(LoadSearchTemplate(tpl, "my [big] files"));
    ASSERT_TRUE(LoadSearchTemplate(tpl, "my (big) files"));
    EXPECT_EQ(tpl.nameMask, "*.iso");
    // 700 with unit 2 is megabytes, and the result is a 64-bit byte count.
    EXPECT_EQ(tpl.sizeValue, 700ll * 1048576);
    EXPECT_EQ(GetPrivateProfileString("searches", "my (big) files_SearchIn", "", MainIniPath),
              "c:\\");
}

// Names that would not read back as a settings key, or would spoil the file
// for the keys after them, are refused with a message and nothing is written.
TEST_F(MatchTemplateTest, NamesThatWouldBreakTheSettingsFileAreRefused) {
    // A valid template whose four keys must be the only ones left at the end.
    Define("keep", "*.txt", "", "0|00000200|||||||||0000");
    // An equals sign would end the key early, a leading ";" would turn the line into a comment
    // even after blanks, and a line break would split it. A name of nothing but blanks leaves no
    // key at all.
    const char *bad[] = {"a=b",      ";comment", "  ;indented", "two\nlines",
                         "cr\rname", "",         "   ",         "x="};
    for (const char *name : bad) {
        // Forgets the previous message, so that exactly one is expected for each name.
        provider_.asked.clear();
        EXPECT_FALSE(SaveSearchTemplate(0, name, "*.*", "c:\\", "", "0|00000200|||||||||0000"))
            << name;
        // ASSERT, because the next line reads the first message.
        ASSERT_EQ(provider_.asked.size(), 1u) << name;
        EXPECT_NE(provider_.asked[0].text.find("cannot be used"), std::string::npos);
    }
    // The check itself refuses a leading "[", even after a blank, although saving first turns
    // brackets into round ones. A ";" further inside a name is harmless.
    for (const char *name : {"[section", " [x", ";y", "a=b", "n\n"})
        EXPECT_FALSE(IsValidTemplateName(name)) << name;
    for (const char *name : {"ok", "with ; inside", "(x)", "a.b-c"})
        EXPECT_TRUE(IsValidTemplateName(name)) << name;

    // The file holds only what was there before.
    EXPECT_EQ(GetPrivateProfileKeys("searches", MainIniPath).size(), 4u);
    std::ifstream in(ini());
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The raw text is searched too, since a fragment of a refused name could sit in the file
    // without being listed as a key.
    EXPECT_EQ(all.find("comment"), std::string::npos);
    EXPECT_EQ(all.find("lines"), std::string::npos);
    EXPECT_TRUE(Load("keep").nameKind == TNK_MASK);
}

} // namespace
