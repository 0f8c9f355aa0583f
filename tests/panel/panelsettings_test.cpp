// Options and panel sections written and read back; the file is checked with
// crudini, an independent ini reader.
#include "testutil.h"

#include "platform/core/profile.h"
#include "shared/fileitem.h"
#include "shared/masks.h"
#include "shared/numdate.h"

#include <algorithm>
#include <cstdlib>

namespace {

class SettingsTest : public EngineTest {
  protected:
    std::string Ini() const { return root + "/config/QORVAN.INI"; }
    std::string Crudini(const std::string &section, const std::string &key) {
        return qvtest::Shell("crudini --get '" + Ini() + "' '" + section + "' '" + key + "'");
    }
    void WriteIni(const std::string &text) { Write(Ini(), text); }
};

TEST_F(SettingsTest, PanelSectionsWriteAndReadBack) {
    Mkdir(W("left"));
    Mkdir(root + "/d/right");
    PanelState &l = Panels[LeftSide];
    PanelState &r = Panels[RightSide];
    SetPanelPath(LeftSide, P("left"), true);
    l.filter = FilterUser;
    l.viewMode = ViewBrief;
    l.sortColumn = 3;
    l.reverse = true;
    SetPanelPath(RightSide, "d:\\right", true);
    r.filter = FilterPrograms;
    r.resultListMark = 1;
    r.viewMode = ViewFull;
    r.savedViewMode = ViewTree;
    EXPECT_TRUE(SavePanelSettings(false));

    EXPECT_EQ(Crudini("left", "path"), P("left"));
    EXPECT_EQ(Crudini("left", "show"), "3");
    EXPECT_EQ(Crudini("left", "ShowAllDetails"), "0");
    EXPECT_EQ(Crudini("left", "sortorder"), "3");
    EXPECT_EQ(Crudini("left", "negative Sortorder"), "1");
    EXPECT_EQ(Crudini("right", "path"), "d:\\right");
    EXPECT_EQ(Crudini("right", "show"), "2");
    EXPECT_EQ(Crudini("right", "ShowAllDetails"), "2");

    ResetPanels();
    ASSERT_EQ(qvtest::Shell("crudini --set '" + Ini() + "' left userspec '*.log'"), "");
    LoadPanelSettings(LeftSide);
    LoadPanelSettings(RightSide);
    EXPECT_EQ(Panels[LeftSide].path, P("left"));
    EXPECT_EQ(Panels[LeftSide].mask, "*.log");
    EXPECT_EQ(Panels[LeftSide].filter, FilterUser);
    EXPECT_EQ(Panels[LeftSide].viewMode, ViewBrief);
    EXPECT_EQ(Panels[LeftSide].sortColumn, 3);
    EXPECT_TRUE(Panels[LeftSide].reverse);
    EXPECT_EQ(Panels[RightSide].mask, ProgramsMask);
    EXPECT_EQ(Panels[RightSide].viewMode, ViewTree);
    EXPECT_EQ(Panels[RightSide].path, "d:\\");
    EXPECT_EQ(GetDirHistoryEntry(LeftSide, 0), P("left") + "\\");
}

TEST_F(SettingsTest, SavepathAndSavepanelsSwitches) {
    SetPanelPath(LeftSide, "d:\\", true);
    WriteIni("[Configuration]\nSavepath=0\nSavepanels=0\n");
    EXPECT_FALSE(SavePanelSettings(false));
    EXPECT_EQ(Crudini("left", "path"), "");
    EXPECT_EQ(Crudini("left", "show"), "");
    EXPECT_TRUE(SavePanelSettings(true));
    EXPECT_EQ(Crudini("left", "path"), "d:\\");
    EXPECT_EQ(Crudini("left", "show"), "1");

    // Read on every save: a change counts at once.
    ASSERT_EQ(qvtest::Shell("crudini --set '" + Ini() + "' Configuration Savepanels 2"), "");
    ASSERT_EQ(qvtest::Shell("crudini --del '" + Ini() + "' left"), "");
    EXPECT_TRUE(SavePanelSettings(false));
    EXPECT_EQ(Crudini("left", "path"), "");
    EXPECT_EQ(Crudini("left", "show"), "1");
}

// A view or sort column the panels do not have gives the default one; a
// filter number that is none leaves the mask as it was.
TEST_F(SettingsTest, PanelSectionValuesOutsideTheirRange) {
    struct {
        const char *section;
        int view, sortColumn, filter;
    } cases[] = {
        {"ShowAllDetails=3\nsortorder=5\n", ViewFull, 0, FilterAll},
        {"ShowAllDetails=-1\nsortorder=-1\n", ViewFull, 0, FilterAll},
        {"ShowAllDetails=0x\nsortorder=4 \n", ViewBrief, 4, FilterAll},
        {"ShowAllDetails=\nsortorder=two\n", ViewFull, 0, FilterAll},
        {"show=7\n", ViewFull, 0, FilterPrograms},
        {"show=3\nuserspec=*.txt\n", ViewFull, 0, FilterUser},
    };
    for (const auto &c : cases) {
        WriteIni(std::string("[left]\n") + c.section);
        ResetPanels();
        Panels[LeftSide].filter = FilterPrograms;
        LoadPanelSettings(LeftSide);
        EXPECT_EQ(Panels[LeftSide].viewMode, c.view) << c.section;
        EXPECT_EQ(Panels[LeftSide].sortColumn, c.sortColumn) << c.section;
        EXPECT_EQ(Panels[LeftSide].filter, c.filter) << c.section;
    }
}

struct StartPathCase {
    const char *ini;
    const char *expected; // "" = the work folder
};

TEST_F(SettingsTest, StartPathFallsBackToTheDefaultRoot) {
    const StartPathCase cases[] = {
        {"[Configuration]\nnoreread=a\n[left]\npath=a:\\data\n", "c:\\"},
        {"[left]\npath=3:/pub\n", "c:\\"},
        {"[left]\npath=q:\\not-a-drive\n", "c:\\"},
        {"[left]\npath=ftp://host/dir\n", "ftp://host/dir"},
        {"[left]\npath=d:\\x\\y\nShowAllDetails=2\n", "d:\\"},
    };
    for (const StartPathCase &c : cases) {
        WriteIni(c.ini);
        ResetPanels();
        LoadOptions();
        EXPECT_EQ(Panels[LeftSide].path, c.expected) << c.ini;
    }
    ResetOptions();
}

// With no saved path a panel starts in the user's home folder (through the
// drive table: here on D:); a saved path still wins, and a home that is no
// folder leaves the root.
TEST_F(SettingsTest, NoSavedPathStartsAtHome) {
    qvtest::SavedEnv env;
    env.Clear(std::vector<const char *>{"HOME"});
    Mkdir(root + "/d/my home");
    Mkdir(W("saved"));
    struct Case {
        std::string home, ini, expected;
    } cases[] = {
        {root + "/d/my home", "", "d:\\my home"},
        {root + "/d/my home/", "[left]\npath=\n", "d:\\my home"},
        {root + "/d/my home", "[left]\npath=" + P("saved") + "\n", P("saved")},
        {root + "/d/my home", "[left]\nShowAllDetails=2\n", "d:\\"}, // the tree starts at its root
        {root + "/d/gone", "", "c:\\"},
        {root + "/d/my home", "[left]\npath=q:\\not-a-drive\n", "c:\\"},
    };
    for (const Case &c : cases) {
        ::setenv("HOME", c.home.c_str(), 1);
        WriteIni(c.ini);
        ResetPanels();
        LoadOptions();
        EXPECT_EQ(Panels[LeftSide].path, c.expected) << c.home << " " << c.ini;
    }
    // The home folder as a saved path reads back as itself.
    ::setenv("HOME", (root + "/d/my home").c_str(), 1);
    WriteIni("");
    ResetPanels();
    LoadOptions();
    EXPECT_TRUE(SavePanelSettings(true));
    EXPECT_EQ(Crudini("left", "path"), "d:\\my home");
    env.Restore();
    ResetOptions();
}

TEST_F(SettingsTest, CommandLineStartDirectoryWinsAndLeavesTheTree) {
    WriteIni("[right]\npath=c:\\\nShowAllDetails=2\n");
    StartDirRight = "d:\\";
    LoadPanelSettings(RightSide);
    EXPECT_EQ(Panels[RightSide].path, "d:\\");
    EXPECT_EQ(Panels[RightSide].viewMode, ViewFull);
}

TEST_F(SettingsTest, UserMaskShowsAllFilesWhenEmpty) {
    WriteIni("[left]\nshow=3\nuserspec=\n");
    LoadPanelSettings(LeftSide);
    EXPECT_EQ(Panels[LeftSide].mask, "*.*");
    EXPECT_EQ(Panels[LeftSide].filter, FilterUser);
}

TEST_F(SettingsTest, OptionsTakeTheirValuesAndDefaults) {
    WriteIni("[Configuration]\nShowHiddenSystem=2\nSortDirsByName=0\nAlwaysToRoot=1\n"
             "noreread=ab\ndriveisCD=e:f\nHistoryAppend=0\nSortUpper=1\nSmall83Names=1\n"
             "1hourdif=5\nSizeStyle=7\nAllowed=cd\n");
    LoadOptions();
    EXPECT_FALSE(ShowHiddenSystem); // only exactly 1 switches it on
    EXPECT_EQ(SearchAttrMask(), 0x21);
    EXPECT_FALSE(SortDirsByName);
    EXPECT_TRUE(AlwaysToRoot);
    EXPECT_EQ(NoReread.Value(), "AB");
    EXPECT_EQ(DriveIsCD.Value(), "E:F");
    EXPECT_TRUE(IsDriveMarkedCD('E'));
    EXPECT_TRUE(IsDriveMarkedCD('f'));
    EXPECT_EQ(AllowedDrives.Value(), "cd"); // kept as written
    EXPECT_FALSE(IsDriveAllowed('e'));
    EXPECT_FALSE(HistoryAppend);
    // The shared services' options come with them.
    EXPECT_TRUE(SortUpper);
    EXPECT_TRUE(Small83Names);
    EXPECT_TRUE(OneHourDiff);
    EXPECT_FALSE(ShowAMPM);
    EXPECT_TRUE(ZipMagic);
    EXPECT_EQ(SizeStyle, 7); // the size column reads any style past 2 as the decimal one

    // A reload after the file changed takes every value afresh; missing keys
    // give the defaults again.
    WriteIni("[Configuration]\nShowHiddenSystem=1\nnoreread=" + std::string(30, 'x') + "\n");
    LoadOptions();
    EXPECT_EQ(SearchAttrMask(), 0x27);
    EXPECT_TRUE(SortDirsByName);
    EXPECT_FALSE(AlwaysToRoot);
    EXPECT_FALSE(Small83Names); // the case of a Linux name is part of it
    EXPECT_FALSE(SortUpper);
    EXPECT_FALSE(OneHourDiff);
    EXPECT_EQ(SizeStyle, 0);
    EXPECT_EQ(NoReread.Value(), std::string(26, 'X')); // at most 26 letters
    EXPECT_EQ(DriveIsCD.Value(), "");
    ResetOptions();
}

// Panel folders whose names hold blanks at either end, brackets, a leading
// dot, case variants or bytes that are not UTF-8 come back exactly. A blank
// at the end is kept by quoting the value, which the ini reader removes.
TEST_F(SettingsTest, OddFolderNamesComeBackExactly) {
    struct {
        const char *left, *right;
        const char *stored; // crudini's [left] path after the work folder
    } cases[] = {
        {"dir ", "dir", "\\dir \""}, {" lead", "Lead", "\\ lead"}, {"tab\t", "[x]", "\\tab\t\""},
        {".hid", "[y", "\\.hid"},    {"\xff\xfe", "x", nullptr}, // crudini reads UTF-8 files only
        {"Docs", "docs", "\\Docs"},
    };
    for (auto &c : cases) {
        Mkdir(W(c.left));
        Mkdir(W(c.right));
        ResetPanels();
        SetPanelPath(LeftSide, P(c.left), true);
        SetPanelPath(RightSide, P(c.right), true);
        SavePanelSettings(true);
        if (c.stored) {
            std::string stored = Crudini("left", "path");
            size_t quote = stored.rfind('"', 0) == 0 ? 1 : 0;
            EXPECT_EQ(stored.substr(0, quote + P().size()), std::string(quote, '"') + P());
            EXPECT_EQ(stored.substr(std::min(stored.size(), quote + P().size())), c.stored)
                << c.left;
        }
        ResetPanels();
        LoadPanelSettings(LeftSide);
        LoadPanelSettings(RightSide);
        EXPECT_EQ(Panels[LeftSide].path, P(c.left)) << c.left;
        EXPECT_EQ(Panels[RightSide].path, P(c.right)) << c.right;
    }
}

} // namespace
