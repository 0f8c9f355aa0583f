// Colours by file type: loading, saving, editing and the size limit.
#include "shared/widgets/custcolr.h"

#include "platform/core/profile.h"
#include "shared/startenv.h"
#include "shared/widgets/extmsgdl.h"
#include "testutil.h"

#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Each test works on its own settings file, because MainIniPath points there until TearDown puts
// the old path back. The prompts for type and colour are replaced by callbacks that answer at once
// with nextType and nextColor, so a test sets these before it edits an entry.
class ColorFilters : public ::testing::Test {
  protected:
    void SetUp() override {
        // The fixture object is new for every test, so the counter must be static to give each one
        // another file name.
        static int n = 0;
        ini = TestDir() + "/config/colors" + std::to_string(++n) + ".ini";
        saved = MainIniPath;
        MainIniPath = ini;
        TDlgCustomColors::AskFileType = [this](QWidget *, std::string &t) {
            t = nextType;
            return 1;
        };
        TDlgCustomColors::PickColor = [this](QWidget *, int32_t &c, std::array<uint32_t, 16> &) {
            c = nextColor;
            return true;
        };
    }
    void TearDown() override { MainIniPath = saved; }
    std::string Get(const std::string &key) {
        return GetPrivateProfileString("Colors", key, "<none>", ini);
    }

    std::string ini, saved, nextType;
    int32_t nextColor = 0;
};

} // namespace

TEST_F(ColorFilters, ParsesColours) {
    EXPECT_EQ(ParseFilterColor("255"), 255);
    EXPECT_EQ(ParseFilterColor("-1"), -1);
    // 4294967295 has all 32 bits set and so becomes -1 as a signed value. -2 is the result for
    // text that is not entirely a number.
    EXPECT_EQ(ParseFilterColor("4294967295"), -1);
    EXPECT_EQ(ParseFilterColor(""), -2);
    EXPECT_EQ(ParseFilterColor("red"), -2);
    EXPECT_EQ(ParseFilterColor("12x"), -2);
}

TEST_F(ColorFilters, MissingColourIsWrittenBackAsMinusTwoAndSurplusKeysGo) {
    std::ofstream(ini) << "[Colors]\nColorFilter1=*.txt\nColorFilter1Color=255\nColorFilter2=*.c\n"
                          "ColorFilter3=*.h\nColorFilter3Color=65280\n";
    TDlgCustomColors d;
    d.Load();
    ASSERT_EQ(d.Entries.size(), 3u);
    EXPECT_EQ(d.Entries[1].color, -2);
    // Deleting the last of three rows must move the selection to the new last row, 1.
    d.TypesList->setCurrentRow(2);
    d.DeleteSelected();
    EXPECT_EQ(d.TypesList->currentRow(), 1);
    d.Save();
    EXPECT_EQ(Get("ColorFilter2Color"), "-2");
    // Both keys of the third entry must go, or the next Load could bring the deleted entry back.
    EXPECT_EQ(Get("ColorFilter3"), "<none>");
    EXPECT_EQ(Get("ColorFilter3Color"), "<none>");
}

TEST_F(ColorFilters, AddInsertsAfterTheSelectionAndSameTypeReplaces) {
    std::ofstream(ini) << "[Colors]\nColorFilter1=*.txt\nColorFilter1Color=1\nColorFilter2=*."
                          "c\nColorFilter2Color=2\n";
    TDlgCustomColors d;
    d.Load();
    d.TypesList->setCurrentRow(0);
    nextType = "*.doc";
    nextColor = 3;
    d.EditColorFilter("", -1);
    ASSERT_EQ(d.Entries.size(), 3u);
    EXPECT_EQ(d.Entries[1].type, "*.doc");
    EXPECT_EQ(d.TypesList->currentRow(), 1);
    nextType = "*.TXT";
    nextColor = 9;
    d.EditColorFilter("", -1);
    ASSERT_EQ(d.Entries.size(), 3u);
    // Types are compared without regard to case: "*.TXT" replaces "*.txt" in place, with the new
    // spelling and colour, and the count stays at 3.
    EXPECT_EQ(d.Entries[0].type, "*.TXT");
    EXPECT_EQ(d.Entries[0].color, 9);
    d.MoveColorEntry(0, 2);
    EXPECT_EQ(d.Entries[2].type, "*.TXT");
}

TEST_F(ColorFilters, AHundredAndFirstEntryIsRefused) {
    std::string content = "[Colors]\n";
    for (int i = 1; i <= 100; ++i)
        content += "ColorFilter" + std::to_string(i) + "=*." + std::to_string(i) + "\n";
    std::ofstream(ini) << content;
    TDlgCustomColors d;
    d.Load();
    ASSERT_EQ(d.Entries.size(), 100u);
    bool told = false;
    // The handler is set up before the edit that opens the message box, and it also closes the box
    // so that the test can go on.
    WhenShown<TExtMsgForm>([&](TExtMsgForm *box) {
        told = true;
        box->SetModalResult(101);
    });
    nextType = "*.new";
    d.EditColorFilter("", -1);
    EXPECT_TRUE(told);
    EXPECT_EQ(d.Entries.size(), 100u);
}

TEST_F(ColorFilters, CancelLeavesTheSettingsAlone) {
    std::ofstream(ini) << "[Colors]\nColorFilter1=*.txt\nColorFilter1Color=1\n";
    WhenShown<TDlgCustomColors>([](TDlgCustomColors *d) {
        for (const std::string &f : GeometryFaults(d))
            ADD_FAILURE() << f;
        d->DeleteSelected();
        d->Button4->click();
    });
    EXPECT_FALSE(ShowColorFiltersDialog(0, 0xFFFFFF));
    // Changes made in the dialog must not reach the file when it is cancelled.
    EXPECT_EQ(Get("ColorFilter1"), "*.txt");
}
