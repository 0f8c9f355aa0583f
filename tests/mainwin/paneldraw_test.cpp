// Texts of the panel rows, the size line and the header: sizes in every
// style with the [intl] separators, attributes, the 8.3 name case, shortened
// names, the date column's unknown values, the selection summary.
#include "panel/panel.h"

#include "mainwin/panels/fonts.h"
#include "mainwin/panels/paneldraw.h"
#include "panel/panelread.h"
#include "panel/panelsettings.h"
#include "platform/core/drives.h"
#include "shared/filesys.h"
#include "shared/masks.h"
#include "shared/numdate.h"
#include "shared/texts.h"
#include "testutil.h"
#include "testutil/sandbox.h"

#include <QImage>
#include <QPainter>

#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class PanelTexts : public PrivateTree {
  protected:
    void SetUp() override {
        PrivateTree::SetUp();
        TestApp();
        WriteConfig("win.ini", "[intl]\r\nsThousand=.\r\nsDecimal=,\r\n");
        ResetIntlCache();
        ResetDecimalSeparator();
        ResetPanels();
    }
    void TearDown() override {
        ResetDecimalSeparator();
        ResetIntlCache();
        SizeStyle = 0;
        ResetPanels();
        PrivateTree::TearDown();
    }
};

TEST_F(PanelTexts, SizesInEveryStyleUseTheIntlSeparators) {
    struct Case {
        uint64_t size;
        int style;
        const char *text;
    } cases[] = {
        {1500000, 0, "1.500.000"}, {0, 0, "0"},           {5000000000ull, 0, "5.000.000.000"},
        {1500000, 1, "1.464 k"},   {1023, 1, "0 k"},      {999, 2, "999 b"},
        {1000, 2, "1 k"}, // below 1024 counts as one kilobyte
        {999999, 2, "976 k"},      {1500000, 2, "1 M"},   {3000000000ull, 2, "2.861 M"},
        {999, 3, "999 b"},         {1000, 3, "0,9 k"}, // not raised to the unit
        {1500, 3, "1,4 k"},        {1500000, 3, "1,4 M"}, {2500000000ull, 7, "2.384,1 M"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatSizeStyle(c.size, c.style), c.text) << c.size << " style " << c.style;
    SizeStyle = 3;
    EXPECT_EQ(FormatSize(1500000, 0), "1,4 M");
    EXPECT_EQ(FormatSize(0, 1), "4.096,0 M"); // the high half counts
}

TEST_F(PanelTexts, EmptyDecimalSeparatorGivesAPoint) {
    WriteConfig("win.ini", "[intl]\r\nsDecimal=\r\n");
    ResetDecimalSeparator();
    EXPECT_EQ(ReadDecimalSeparator(), ".");
    WriteConfig("win.ini", "[intl]\r\nsDecimal=abc\r\n");
    // Read once: a changed file counts only after the cache is reset.
    EXPECT_EQ(ReadDecimalSeparator(), ".");
    ResetDecimalSeparator();
    EXPECT_EQ(ReadDecimalSeparator(), "ab");
}

TEST_F(PanelTexts, AttributeColumn) {
    struct Case {
        uint8_t attr, flags;
        uint16_t perm;
        bool connection;
        const char *text;
        bool link = false;
    } cases[] = {
        {0x00, 0, 0, false, "----"},        {0x01, 0, 0, false, "r---"},
        {0x27, 0, 0, false, "rahs"},        {0x20, 0x08, 0, false, "-a--c"},
        {0x20, 0, 0, false, "-a--l", true}, {0x20, 0x08, 0, false, "-a--lc", true},
        {0x20, 0, 0755, true, "-755"},      {0x20, 0x10, 0777, true, "L777"},
        {0x21, 0, 0, true, "ra--"}, // no permissions: the DOS attributes
    };
    for (const Case &c : cases) {
        tfileitem e("x", "", 0, 0, 0, 1, c.attr, c.flags, 0);
        e.Permissions = c.perm;
        e.IsLink = c.link;
        EXPECT_EQ(FormatAttributes(e, c.connection), c.text) << c.text;
    }
}

TEST_F(PanelTexts, AllCapitalShortNamesAreLowered) {
    const bool longNames = LongNamesOn, small = Small83Names;
    LongNamesOn = true;
    Small83Names = true;
    struct Case {
        const char *name, *ext;
        bool dir, last, second;
        const char *outName, *outExt;
    } cases[] = {
        {"README", "TXT", false, false, false, "Readme", "txt"},
        {"ReadMe", "TXT", false, false, false, "ReadMe", "TXT"},       // lower case present
        {"LONGNAMEX", "TXT", false, false, false, "LONGNAMEX", "TXT"}, // longer than 8
        {"MY FILE", "TXT", false, false, false, "MY FILE", "TXT"},     // blank
        {"ABCDEFGHIJ", "", true, false, false, "Abcdefghij", ""},      // directories up to 12
        {"DIR\\SUB", "C", false, true, false, "DIR\\Sub", "c"},        // last component only
        {"README", "TXT", false, false, true, "README", "TXT"},        // has a second name
    };
    for (const Case &c : cases) {
        std::string n = c.name, x = c.ext;
        NiceCaseEntryName(n, x, c.dir, c.last, c.second);
        EXPECT_EQ(n, c.outName) << c.name;
        EXPECT_EQ(x, c.outExt) << c.name;
    }
    Small83Names = false;
    std::string n = "README", x = "TXT";
    NiceCaseEntryName(n, x, false, false, false);
    EXPECT_EQ(n, "README");
    LongNamesOn = longNames;
    Small83Names = small;
}

TEST_F(PanelTexts, LongNamesAreCutWithTwoDots) {
    const auto width = [](const std::string &s) { return int(s.size()) * 10; };
    std::string fits = "short";
    EXPECT_EQ(FitNameToWidth(fits, 52, width), -1);
    EXPECT_EQ(fits, "short");

    std::string name = "averylongname";
    const int w = FitNameToWidth(name, 80, width);
    EXPECT_EQ(name, "avery..");
    EXPECT_EQ(w, 70);
    EXPECT_LT(w, 80 - 2);

    std::string dir = "[directoryname]";
    FitNameToWidth(dir, 100, width);
    EXPECT_EQ(dir, "[direc..]");

    // Multi-byte letters are dropped whole.
    std::string utf = "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa4\xc3\xb6\xc3\xbc";
    FitNameToWidth(utf, 60, width);
    EXPECT_EQ(utf, "\xc3\xa4..");
}

// Sizes of 100 MB and more next to an aligned extension: the size keeps all
// its digits (or takes the k/M form when the digits would cut the
// extension), and the extension is shortened with ".." when it does not fit.
// Ten pixels a byte; the columns give the extension and the size 120 pixels,
// 70 of them kept for the size.
TEST_F(PanelTexts, SizeAndExtensionShareTheirColumns) {
    const auto width = [](const std::string &s) { return int(s.size()) * 10; };
    struct Case {
        uint64_t size;
        bool sized; // false: a folder, nothing in the size column
        const char *ext;
        const char *size2, *ext2;
    } cases[] = {
        {1234, true, "txt", "1.234", "txt"},
        {1234, true, "longext", "1.234", "lo.."},
        {99999, true, "html", "99.999", "html"},
        {123456789, true, "txt", "117,7 M", "txt"},
        {123456789, true, "", "123.456.789", ""},
        {123456789, true, "jpeg", "117,7 M", "j.."},
        {5000000000000ull, true, "txt", "4.768.371,5 M", ".."},
        {0, false, "longext", "", "lo.."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + "." + c.ext);
        std::string sizeText = c.sized ? FormatSizeStyle(c.size, 0) : std::string();
        std::string ext = c.ext;
        FitSizeAndExtension(sizeText, c.sized ? &c.size : nullptr, ext, 120, 70, width);
        EXPECT_EQ(sizeText, c.size2);
        EXPECT_EQ(ext, c.ext2);
        if (ext != "..")
            EXPECT_LE(width(ext) + std::max(70, sizeText.empty() ? 0 : width(sizeText) + 10), 120);
    }
}

// The free-space text in a narrow field: the label gives way first, then the
// total, then the label altogether; a number is never cut.
TEST_F(PanelTexts, InfoBarTextFitsItsField) {
    const auto width = [](const std::string &s) { return int(s.size()) * 10; };
    const std::string space = "12.345.678" + TextById(659) + "98.765.432" + TextById(657);
    const std::string freeOnly = "12.345.678" + TextById(657);
    const std::string full = "[system]  " + space;
    struct Case {
        int room;
        std::string out;
    } cases[] = {
        {width(full), full},
        {width(full) - 10, "[sy..]  " + space},
        {width("[s..]  " + space) + 1, "[s..]  " + space},
        {width("[s..]  " + space), "[system]  " + freeOnly}, // one letter at least
        {width("[s..]  " + freeOnly) + 1, "[s..]  " + freeOnly},
        {width("[s..]  " + freeOnly), freeOnly},
        {40, freeOnly}, // clipped by the field, but whole
    };
    for (const Case &c : cases)
        EXPECT_EQ(FitInfoBarText(full, c.room, width), c.out) << c.room;
    // A connection's address is shortened like a name.
    EXPECT_EQ(FitInfoBarText("ftp://a.very.long.host.name", 100, width), "ftp://a..");
}

TEST_F(PanelTexts, DateColumnMarksUnknownDates) {
    EXPECT_EQ(FormatDateColumn(0xFFFFFFFFu), "   ?");
    EXPECT_EQ(FormatDateColumn(0xFFFFFFFEu), " ");
    const uint32_t stamp = PackDosDateTime({2024, 3, 5, 14, 7, 0});
    EXPECT_EQ(FormatDateColumn(stamp),
              FormatDosDate(stamp, ShowCentury) + " " + FormatDosTime(stamp, false));
}

// Seconds since 1970 of a UTC date and time.
time_t Utc(int year, int month, int day, int hour, int minute) {
    tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return timegm(&t);
}

// Sets the time of a name itself (a link is not followed).
void SetTime(const std::string &path, time_t when) {
    const timespec t[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The rows of a real folder read by the panel engine, as the full view
// writes them: the real time of each file (no clamp to the years a DOS
// stamp holds), an "l" for every link, and a dangling link shown as the link
// itself (its own time, the length of what it points to as its size).
TEST_F(PanelTexts, RowsShowRealTimesAndMarkLinks) {
    qvtest::SavedEnv env;
    env.Clear(std::vector<const char *>{"TZ"});
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const std::string dir = (root_ / "list").string();
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir + "/folder").c_str(), 0755), 0);
    std::ofstream(dir + "/old.txt") << "12345";
    std::ofstream(dir + "/future.txt") << "1";
    std::ofstream(dir + "/far.txt") << "1";
    std::ofstream(dir + "/now.txt") << "1";
    ASSERT_EQ(::symlink("old.txt", (dir + "/to-file").c_str()), 0);
    ASSERT_EQ(::symlink("folder", (dir + "/to-folder").c_str()), 0);
    ASSERT_EQ(::symlink("no/such/target", (dir + "/dangling").c_str()), 0);
    SetTime(dir + "/old.txt", Utc(1975, 6, 1, 12, 34));
    SetTime(dir + "/future.txt", Utc(2100, 1, 2, 3, 4));
    SetTime(dir + "/far.txt", Utc(2200, 7, 8, 9, 10));
    SetTime(dir + "/now.txt", Utc(2024, 3, 5, 14, 7));
    SetTime(dir + "/to-file", Utc(2001, 1, 1, 0, 0)); // the link's own time is not shown
    SetTime(dir + "/dangling", Utc(1999, 12, 31, 23, 58));
    RescanDrives();
    ASSERT_TRUE(ReadPanelDirectory(LinuxToProgram(dir), "*.*", LeftSide, false));
    tfilecollection &list = *Panels[LeftSide].collection;

    const auto date = [](int y, int mo, int d, int h, int mi) {
        const TDosTimeParts t{uint16_t(y), uint16_t(mo), uint16_t(d), uint16_t(h), uint16_t(mi), 0};
        return FormatDateParts(t, ShowCentury) + " " + FormatTimeParts(t, false);
    };
    struct Case {
        const char *name;
        std::string date;
        bool link;
        std::string size;
        bool dir;
    } cases[] = {
        {"old.txt", date(1975, 6, 1, 12, 34), false, "5", false},
        {"future.txt", date(2100, 1, 2, 3, 4), false, "1", false},
        {"far.txt", date(2200, 7, 8, 9, 10), false, "1", false},
        {"now.txt", date(2024, 3, 5, 14, 7), false, "1", false},
        {"to-file", date(1975, 6, 1, 12, 34), true, "5", false},
        {"to-folder", "", true, "", true},
        {"dangling", date(1999, 12, 31, 23, 58), true, "14", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int i = list.FindNameExact(-1, c.name);
        ASSERT_GE(i, 0);
        const tfileitem &e = *list.At(i);
        EXPECT_EQ(e.IsDirectory(), c.dir);
        if (!c.date.empty())
            EXPECT_EQ(FormatDateColumn(e), c.date);
        // Four places of the DOS attributes, then the link's mark.
        const std::string attr = FormatAttributes(e, false);
        EXPECT_EQ(attr.size(), c.link ? 5u : 4u) << attr;
        EXPECT_EQ(attr.back() == 'l', c.link) << attr;
        if (!c.size.empty())
            EXPECT_EQ(FormatSize(e.SizeLow, e.SizeHigh), c.size);
    }
    EXPECT_NE(FormatDateColumn(*list.At(list.FindNameExact(-1, "old.txt"))).find("1975"),
              std::string::npos);
    // The DOS stamp keeps its range where it is stored or compared.
    const TDosTimeParts stamp =
        UnpackDosDateTime(DosDateOf(list.At(list.FindNameExact(-1, "old.txt"))->DateTime),
                          DosTimeOf(list.At(list.FindNameExact(-1, "old.txt"))->DateTime));
    EXPECT_EQ(stamp.year, 1980);
    // An entry that has only a DOS stamp (an archive entry) shows that.
    tfileitem packed("p.txt", "", 1, 0, PackDosDateTime({1995, 2, 3, 4, 5, 6}), 1, 0x20, 0, 0);
    EXPECT_EQ(FormatDateColumn(packed), date(1995, 2, 3, 4, 5));
    packed.ModTimeNs = 0; // exactly 1970-01-01 00:00 UTC is a time like any other
    EXPECT_EQ(FormatDateColumn(packed), date(1970, 1, 1, 0, 0));

    env.Restore();
    ::tzset();
}

// A panel list of two files, one directory and "..".
void FillPanel(int side, int view) {
    auto list = std::make_unique<tfilecollection>(10, 10, 0, false, true, 0);
    list->Insert(new tfileitem("..", "", 0, 0, 0, 0, 0x10, 0, 0));
    list->Insert(new tfileitem("dir", "", 0, 0, 0, 1, 0x10, 0, 0));
    list->Insert(new tfileitem("a.txt", "", 3000, 0, 0, 2, 0x20, 0, 0));
    list->Insert(new tfileitem("b.bin", "", 2048, 0, 0, 3, 0x20, 0, 0));
    Panels[side].InstallCollection(std::move(list));
    Panels[side].viewMode = view;
}

TEST_F(PanelTexts, SizeLineSummarisesTheSelection) {
    FillPanel(LeftSide, ViewFull);
    bool caret = true;
    // Nothing selected in the full view: zero of the totals (5,048 bytes are
    // 5 k, rounded up); the folder is an entry like the files, ".." is none.
    EXPECT_EQ(SizeLineText(LeftSide, caret), "0 of 5 k in 0 of 3 files selected");
    EXPECT_FALSE(caret);
    tfilecollection &c = *Panels[LeftSide].collection;
    for (int i = 0; i < c.Count(); ++i)
        SelectPanelItem(LeftSide, true, i);
    EXPECT_EQ(SizeLineText(LeftSide, caret), "5 of 5 k in 3 of 3 files selected");
    // A file of unknown size counts as an entry but adds nothing.
    c.At(3)->SizeLow = 0xFFFFFFFFu;
    EXPECT_EQ(SizeLineText(LeftSide, caret), "3 of 5 k in 3 of 3 files selected");

    FillPanel(RightSide, ViewBrief);
    EXPECT_EQ(SizeLineText(RightSide, caret), "");
    EXPECT_TRUE(caret); // the brief view shows its caret row
    SelectPanelItem(RightSide, true, 2);
    EXPECT_EQ(SizeLineText(RightSide, caret), "3 of 5 k in 1 of 3 files selected");
    EXPECT_FALSE(caret);
    Panels[RightSide].viewMode = ViewTree;
    SizeLineText(RightSide, caret);
    EXPECT_TRUE(caret); // always in the tree view
}

TEST_F(PanelTexts, SizeLineCountsFewBytesAndMarkedFolders) {
    struct Row {
        const char *what;
        uint64_t fileSize;   // the one file's size
        int64_t folderBytes; // what Space measured in the folder, -1 not measured
        bool markFile, markFolder;
        const char *expected;
    } rows[] = {
        {"45 bytes are not 0 k", 45, -1, true, false, "1 of 1 k in 1 of 2 files selected"},
        {"1024 bytes are 1 k", 1024, -1, true, false, "1 of 1 k in 1 of 2 files selected"},
        {"1025 bytes are 2 k", 1025, -1, true, false, "2 of 2 k in 1 of 2 files selected"},
        {"nothing marked", 45, -1, false, false, "0 of 1 k in 0 of 2 files selected"},
        {"a folder marked unmeasured", 45, -1, false, true, "0 of 1 k in 1 of 2 files selected"},
        {"a folder measured by Space", 45, 16000, false, true,
         "16 of 16 k in 1 of 2 files selected"},
        {"folder and file", 45, 16000, true, true, "16 of 16 k in 2 of 2 files selected"},
    };
    for (const Row &r : rows) {
        auto list = std::make_unique<tfilecollection>(10, 10, 0, false, true, 0);
        list->Insert(new tfileitem("..", "", 0, 0, 0, 0, 0x10, 0, 0));
        list->Insert(new tfileitem("dir", "", 0, 0, 0, 1, 0x10, 0, 0));
        list->Insert(new tfileitem("a.txt", "", uint32_t(r.fileSize), 0, 0, 2, 0x20, 0, 0));
        Panels[LeftSide].InstallCollection(std::move(list));
        Panels[LeftSide].viewMode = ViewFull;
        tfilecollection &c = *Panels[LeftSide].collection;
        if (r.folderBytes >= 0) {
            // What counting a folder's size does to the entry and the totals.
            c.TotalSize += r.folderBytes;
            c.At(1)->SetSize(uint64_t(r.folderBytes));
        }
        SelectPanelItem(LeftSide, r.markFolder, 1);
        SelectPanelItem(LeftSide, r.markFile, 2);
        bool caret = true;
        EXPECT_EQ(SizeLineText(LeftSide, caret), r.expected) << r.what;
    }
}

TEST_F(PanelTexts, OneFileUsesTheSingularText) {
    auto list = std::make_unique<tfilecollection>(10, 10, 0, false, true, 0);
    list->Insert(new tfileitem("a.txt", "", 4096, 0, 0, 1, 0x20, 0, 0));
    Panels[LeftSide].InstallCollection(std::move(list));
    Panels[LeftSide].viewMode = ViewFull;
    bool caret = false;
    EXPECT_EQ(SizeLineText(LeftSide, caret), "0 of 4 k in 0 of 1 file selected");
}

TEST_F(PanelTexts, HeaderSectionsFollowTheTabStops) {
    FillPanel(LeftSide, ViewFull);
    MainFonts.avgCharWidth = 8;
    TabStops = {200, 210, 340, 90, 800};
    const int i = CharUnitsToPixels(28);
    EXPECT_EQ(i, 56);
    std::vector<int> w = HeaderSectionWidths(LeftSide, 400);
    EXPECT_EQ(w, (std::vector<int>{92, 200 - 90 - 56 - 2, 210 + 56 - 200, 340 - 210, 400 - 340}));
    TabStops.e = -1;
    w = HeaderSectionWidths(LeftSide, 400);
    EXPECT_EQ(w[0], 100);
    EXPECT_EQ(w[1], 100 - 56);
    Panels[LeftSide].viewMode = ViewBrief;
    w = HeaderSectionWidths(LeftSide, 397);
    EXPECT_EQ(w, (std::vector<int>{100, 100, 100, 100, 0}));
}

// Paints one row into an image; true when any pixel has the colour.
bool RowHasColor(int side, int index, QColor color, bool caret = false) {
    QImage img(400, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setFont(MainFonts.panelFont);
    DrawRowOptions o;
    o.caret = caret;
    o.hasFocus = caret;
    DrawFileItem(p, side, index, QRect(0, 0, 400, 20), o);
    p.end();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (QColor(img.pixel(x, y)) == color)
                return true;
    return false;
}

TEST_F(PanelTexts, SelectedRowsAreDrawnInTheMarkColour) {
    WriteConfig("QORVAN.INI", "[Colors]\r\nBackColor=16777215\r\nForeColor=0\r\nMarkColor=255\r\n");
    LoadColors(false);
    LoadMainFonts(800);
    FillPanel(LeftSide, ViewFull);
    const QColor red(255, 0, 0);
    EXPECT_FALSE(RowHasColor(LeftSide, 2, red));
    SelectPanelItem(LeftSide, true, 2);
    EXPECT_TRUE(RowHasColor(LeftSide, 2, red));
    // Outside the list nothing is drawn.
    EXPECT_FALSE(RowHasColor(LeftSide, 99, QColor(0, 0, 0)));
    EXPECT_TRUE(RowHasColor(LeftSide, 1, QColor(0, 0, 0)));
}

// A plain folder's entry shows its whole name, also one that holds a
// backslash (a Linux name may); a flat listing's names are paths and show
// their last part where the views ask so.
TEST_F(PanelTexts, RowsShowWholeNamesUnlessTheListHoldsPaths) {
    struct Case {
        bool flat;
        int view;
        const char *name;
        const char *shown;
    } cases[] = {
        {false, ViewBrief, "back\\slash.txt", "back\\slash"},
        {false, ViewFull, "back\\slash.txt", "back\\slash"},
        {true, ViewBrief, "sub\\file.txt", "file"},
        {true, ViewFull, "sub\\file.txt", "file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto list = std::make_unique<tfilecollection>(10, 10, 0, false, true, 0);
        list->SetLastComponentOnly(c.flat);
        list->Insert(new tfileitem(c.name, "", 1, 0, 0, 1, 0x20, 0, 0));
        Panels[LeftSide].InstallCollection(std::move(list));
        Panels[LeftSide].viewMode = c.view;
        std::string name, ext;
        RowNameParts(LeftSide, *Panels[LeftSide].collection->At(0), c.view, false, name, ext);
        EXPECT_EQ(name, c.shown);
        EXPECT_EQ(ext, "txt");
    }
}

} // namespace
