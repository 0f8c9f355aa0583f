// The main window's options, the arrangement saved with the panels, and the
// declarations of the whole program: no key is declared twice.
#include "mainwin/mainsettings.h"

#include "archive/packersettings.h"
#include "fileops/opsettings.h"
#include "mainwin/cmdnames.h"
#include "mainwin/mainwin.h"
#include "panel/panel.h"
#include "panel/panelsettings.h"
#include "platform/core/ascii.h"
#include "platform/core/profile.h"
#include "remote/ftpsettings.h"
#include "shared/matchtpl.h"
#include "shared/startenv.h"
#include "shared/texts.h"
#include "testutil.h"
#include "testutil/sandbox.h"
#include "viewer/viewersettings.h"

#include <set>
#include <tuple>

namespace {

// Settings and panels are globals that outlive a test, so both are reset before and after each
// one. The base class sets up first and tears down last, which keeps the private tree in place
// while the resets run.
class MainSettings : public PrivateTree {
  protected:
    void SetUp() override {
        PrivateTree::SetUp();
        MainIniPath = "QORVAN.INI";
        ResetSettings();
        ResetPanels();
    }
    void TearDown() override {
        ResetSettings();
        ResetPanels();
        PrivateTree::TearDown();
    }
    // Reads the saved file with the external crudini tool, so a value is checked without the
    // program's own profile code. A missing file, section or key gives "" because the error text
    // is thrown away; "" therefore cannot be told from a key with an empty value.
    std::string Crudini(const std::string &section, const std::string &key) {
        return qvtest::Shell("crudini --get '" + (root_ / "config" / "QORVAN.INI").string() +
                             "' '" + section + "' '" + key + "' 2>/dev/null");
    }
};

// Two keys that differ only in ASCII case must compare equal here, since loading finds
// "autotreechange" for AutoTreeChange.
std::string Folded(const char *s) {
    std::string out = s;
    for (char &c : out)
        c = LowerAsciiChar(c);
    return out;
}

// Two declarations of one key would load and default apart; every
// subsystem's options are linked in here to be counted.
TEST(DeclaredSettings, EveryKeyIsDeclaredOnce) {
    // Naming one setting from each of several sources makes the linker keep the code that defines
    // them, even where it comes from a static library.
    const Setting *linked[] = {&PanelsVertical,  &AlwaysToRoot, &NetwareBugFix,
                               &TransferMode,    &ExpertMode,   &ViewerProgram,
                               &StoredSearchFor, &LanguageIni,  &Shortcuts};
    // The file is compared by the address of its path variable, not by the path text, so the same
    // section and key in two different files count as two settings.
    std::set<std::tuple<const std::string *, std::string, std::string>> seen;
    for (const Setting *s : DeclaredSettings()) {
        const SettingKey &k = s->Key();
        // emplace reports false in second when the same triple is already in the set, which is how
        // a double declaration shows.
        EXPECT_TRUE(seen.emplace(k.file, Folded(k.section), Folded(k.key)).second)
            << "[" << k.section << "] " << k.key << " is declared twice";
    }
    // Without this check the loop above would also pass for a list that had lost a whole group of
    // settings.
    for (const Setting *s : linked)
        EXPECT_TRUE(seen.count({s->Key().file, Folded(s->Key().section), Folded(s->Key().key)}));
    // Only a lower bound, so new settings can be added without touching the test, while a nearly
    // empty list still fails.
    EXPECT_GT(seen.size(), 60u);
}

TEST_F(MainSettings, ValuesAndDefaults) {
    WriteConfig("QORVAN.INI", "[Configuration]\nUseRightButton=2\nShowicons=0\nAltSearch=3\n"
                              "RestrictInterface=6\nTips=1\nautotreechange=1\n");
    LoadSettings();
    EXPECT_FALSE(UseRightButton); // only exactly 1 switches it on
    EXPECT_EQ(ShowIcons, 0);
    // Not in the file, and it stays 2 although Showicons is 0.
    EXPECT_EQ(ShowExeAndLnkIcons, 2);
    EXPECT_EQ(AltSearch, 3);
    EXPECT_EQ(RestrictInterface, 6);
    EXPECT_EQ(Tips, 1);
    EXPECT_TRUE(AutoTreeChange);
    // From here on the keys are missing from the file, so these are defaults, and they differ: two
    // are on, ActiveRight is off.
    EXPECT_TRUE(InplaceRename);
    EXPECT_TRUE(DeviceChange);
    EXPECT_FALSE(ActiveRight);

    // The second load must put defaults back over the values of the first, not leave them
    // standing: ShowIcons goes from 0 to 2, AltSearch from 3 to 0 and Tips from 1 to 3.
    WriteConfig("QORVAN.INI", "");
    LoadSettings();
    EXPECT_TRUE(UseRightButton);
    EXPECT_EQ(ShowIcons, 2);
    EXPECT_EQ(AltSearch, 0);
    EXPECT_EQ(Tips, 3);
}

// The layout reads the file itself: the command line goes with bit 2 of
// RestrictInterface, and the arrangement is taken afresh.
TEST_F(MainSettings, LayoutReadsRestrictionAndArrangement) {
    // RestrictInterface 5 is binary 101, so the command line stays; 7 is 111 and hides it even
    // with CmdLine=1. PanelsVertical=2 counts as on, unlike UseRightButton, where 2 means off.
    struct {
        const char *ini;
        bool cmdLine, vertical;
    } cases[] = {
        {"", true, false},
        {"[Configuration]\nRestrictInterface=2\nPanelsVertical=1\n", false, true},
        {"[Configuration]\nRestrictInterface=5\nPanelsVertical=0\n", true, false},
        {"[Configuration]\nRestrictInterface=7\n[Layout]\nCmdLine=1\n", false, false},
        {"[Layout]\nCmdLine=0\n[Configuration]\nPanelsVertical=2\n", false, true},
    };
    for (const auto &c : cases) {
        WriteConfig("QORVAN.INI", c.ini);
        LayoutSwitches l;
        LoadLayout(l);
        EXPECT_EQ(l.cmdLine, c.cmdLine) << c.ini;
        EXPECT_EQ(bool(PanelsVertical), c.vertical) << c.ini;
    }
}

// The arrangement is saved when the panels' view and sort order are.
TEST_F(MainSettings, ArrangementIsSavedWithThePanels) {
    WriteConfig("QORVAN.INI", "[Configuration]\nSavepanels=0\n");
    PanelsVertical = true;
    // With Savepanels=0, passing false writes neither the arrangement nor the sort order; passing
    // true writes both in spite of the option.
    SavePanelsAndArrangement(false);
    EXPECT_EQ(Crudini("Configuration", "PanelsVertical"), "");
    EXPECT_EQ(Crudini("left", "sortorder"), "");
    SavePanelsAndArrangement(true);
    EXPECT_EQ(Crudini("Configuration", "PanelsVertical"), "1");
    EXPECT_EQ(Crudini("left", "sortorder"), "0");

    // Savepanels is absent now, and false is enough to save. Savepath=0 holds back only the path,
    // and a false arrangement is written as "0" instead of being left out.
    WriteConfig("QORVAN.INI", "[Configuration]\nSavepath=0\n");
    PanelsVertical = false;
    SavePanelsAndArrangement(false);
    EXPECT_EQ(Crudini("Configuration", "PanelsVertical"), "0");
    EXPECT_EQ(Crudini("left", "path"), "");
    EXPECT_EQ(Crudini("left", "show"), "1");
}

} // namespace
