// Settings written through their declarations while the main window runs,
// as the settings dialogs write them: the window applies each change at once
// (fonts, tab stops, colours, the layout), no restart. The confirmations
// are read at each run (dragdrop_test writes MouseActions between two).
#include "mainwin/mainsettings.h"
#include "mainwin/panels/fonts.h"
#include "mainwin/panels/paneldraw.h"
#include "shared/widgets/mypanel.h"
#include "windowfixture.h"

namespace {

class SettingChange : public MainWindowTest {
  protected:
    void TearDown() override {
        MainWindowTest::TearDown();
        ResetSettings();
    }
    static bool Wait(const std::function<bool()> &done) { return QTest::qWaitFor(done, 5000); }
    // Lets every queued message run, for checks that nothing changed.
    static void Settle() {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
};

int PixelsOfPoints(int points) {
    return std::max(1, (points * CurrentScreenMetrics().dpi + 36) / 72);
}

TEST_F(SettingChange, FontsFollowAWrittenSizeOfThisScreen) {
    TQORVANMAIN &w = Show();
    const std::string screen = FormatScreenKey();
    ASSERT_TRUE(FontSize.WriteAt(screen, 20));
    ASSERT_TRUE(Wait([&] { return w.P[LeftSide].list->font().pixelSize() == PixelsOfPoints(20); }));
    // The window's font follows the panels' while it has no key of its own.
    EXPECT_EQ(w.CmdLine->font().pixelSize(), PixelsOfPoints(20));
    EXPECT_EQ(w.P[LeftSide].header->font().pixelSize(), PixelsOfPoints(20));

    ASSERT_TRUE(FontSizeWindow.WriteAt(screen, 6));
    ASSERT_TRUE(Wait([&] { return w.CmdLine->font().pixelSize() == PixelsOfPoints(6); }));
    EXPECT_EQ(w.P[LeftSide].list->font().pixelSize(), PixelsOfPoints(20));

    // Another screen layout's font is not this window's.
    ASSERT_TRUE(FontSize.WriteAt("640x480 (4x8)", 30));
    Settle();
    EXPECT_EQ(w.P[LeftSide].list->font().pixelSize(), PixelsOfPoints(20));
}

TEST_F(SettingChange, TabStopsFollowTheWrittenColumns) {
    TQORVANMAIN &w = Show();
    ASSERT_TRUE(TabStopsAdjust.Write(false)); // the stops as written, whatever the width
    ASSERT_TRUE(TabStopName.Write(200));
    ASSERT_TRUE(TabStopSize.Write(240));
    ASSERT_TRUE(Wait([&] { return TabStops.b0 == CharUnitsToPixels(200); }));
    EXPECT_EQ(TabStops.b1, CharUnitsToPixels(240));
    EXPECT_FALSE(AdjustTabWidth);
    const int size = w.P[LeftSide].header->SectionWidth(1);
    ASSERT_TRUE(TabStopName.Write(120));
    ASSERT_TRUE(Wait([&] { return TabStops.b0 == CharUnitsToPixels(120); }));
    // The header's extension column, which ends where the sizes begin, narrows.
    EXPECT_TRUE(Wait([&] { return w.P[LeftSide].header->SectionWidth(1) < size; }));
}

TEST_F(SettingChange, ColoursFollowTheWrittenNumbers) {
    TQORVANMAIN &w = Show();
    ASSERT_TRUE(BackColor.Write("255")); // red: the colour number is 0xBBGGRR
    ASSERT_TRUE(ForeColor.Write(std::to_string(0xFF0000)));
    ASSERT_TRUE(Wait(
        [&] { return w.P[LeftSide].list->palette().color(QPalette::Base) == QColor(255, 0, 0); }));
    EXPECT_EQ(w.P[RightSide].list->palette().color(QPalette::Text), QColor(0, 0, 255));
    EXPECT_EQ(PanelColors.back, QColor(255, 0, 0));

    // "-1" is the system's colour again.
    ASSERT_TRUE(BackColor.Write("-1"));
    EXPECT_TRUE(Wait([&] {
        return w.P[LeftSide].list->palette().color(QPalette::Base) ==
               QApplication::palette().color(QPalette::Base);
    }));
}

TEST_F(SettingChange, LayoutSwitchesShowAndHideParts) {
    TQORVANMAIN &w = Show();
    ASSERT_TRUE(w.P[LeftSide].size->isVisible());
    ASSERT_TRUE(w.KeyButtons[0]->isVisible());
    ASSERT_TRUE(LayoutStatusBar.Write(false));
    ASSERT_TRUE(LayoutKeyButtons.Write(false));
    ASSERT_TRUE(Wait([&] { return !w.P[LeftSide].size->isVisible(); }));
    EXPECT_FALSE(w.P[RightSide].size->isVisible());
    EXPECT_FALSE(w.KeyButtons[0]->isVisible());
    // The list reaches the panel's bottom when there is no size line.
    EXPECT_EQ(w.P[LeftSide].list->geometry().bottom(), w.P[LeftSide].frame->geometry().bottom());

    ASSERT_TRUE(LayoutStatusBar.Remove()); // the default: shown
    EXPECT_TRUE(Wait([&] { return w.P[LeftSide].size->isVisible(); }));
    EXPECT_FALSE(w.KeyButtons[0]->isVisible());
}

} // namespace
