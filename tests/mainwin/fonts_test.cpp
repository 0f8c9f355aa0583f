// Fonts, tab stops and item height from the screen-named section and [Tabstops].
#include "mainwin/panels/fonts.h"

#include "testutil.h"

namespace {

class Fonts : public PrivateTree {
  protected:
    void SetUp() override {
        PrivateTree::SetUp();
        TestApp();
        // The section is named after the screen the test runs on, so the name is computed here and
        // the tests write their keys under it.
        section_ = FormatScreenKey();
    }
    std::string section_;
};

TEST_F(Fonts, ScreenKeyNamesSizeAndBaseUnits) {
    ScreenMetrics m;
    m.width = 1024;
    m.height = 768;
    m.baseX = 8;
    m.baseY = 16;
    EXPECT_EQ(FormatScreenKey(m), "1024x768 (8x16)");
}

TEST_F(Fonts, WithoutKeysThePanelsUseBoldEightPointSansSerif) {
    LoadMainFonts(800);
    EXPECT_EQ(MainFonts.panelFont.family(), "MS Sans Serif");
    EXPECT_EQ(MainFonts.panelFont.weight(), QFont::Bold);
    const int dpi = CurrentScreenMetrics().dpi;
    // Points to pixels, rounded to nearest by adding half of 72 first: at 96 dpi (768 + 36) / 72
    // gives 11 for 10.67.
    EXPECT_EQ(MainFonts.panelFont.pixelSize(), (8 * dpi + 36) / 72);
    EXPECT_EQ(MainFonts.windowFont.family(), "MS Sans Serif");
    EXPECT_GT(MainFonts.avgCharWidth, 0);
    EXPECT_GE(PanelItemHeight(), MainFonts.panelFontHeight);
}

TEST_F(Fonts, FontKeysOfTheScreenSection) {
    WriteConfig("QORVAN.INI", "[" + section_ +
                                  "]\r\nFontName=DejaVu Sans\r\nFontSize=12\r\n"
                                  "FontWeight=400\r\nFontNameWindow=DejaVu Serif\r\n");
    LoadMainFonts(800);
    EXPECT_EQ(MainFonts.panelFont.family(), "DejaVu Sans");
    EXPECT_EQ(MainFonts.panelFont.weight(), QFont::Normal);
    EXPECT_EQ(MainFonts.windowFont.family(), "DejaVu Serif");
    EXPECT_EQ(MainFonts.windowFont.pixelSize(), MainFonts.panelFont.pixelSize());
}

TEST_F(Fonts, IconSizeClosestToSixteenPixels) {
    EXPECT_EQ(IconPixelsForPoints(9, 96), 16); // 9 pt is 16 px at 96 dpi
    EXPECT_EQ(IconPixelsForPoints(12, 96), 21);
    EXPECT_EQ(IconPixelsForPoints(6, 96), 10);
}

TEST_F(Fonts, TabStopsInQuarterLetters) {
    WriteConfig("QORVAN.INI", "[" + section_ + "]\r\ndx=800\r\n");
    LoadMainFonts(800);
    const int a = MainFonts.avgCharWidth;
    // Multiplying before the integer division keeps the fraction: for a width of 7, 90 * 7 / 4 is
    // 157, where 90 * (7 / 4) would be 90.
    EXPECT_EQ(TabStops.b0, 90 * a / 4);
    EXPECT_EQ(TabStops.b1, 93 * a / 4);
    EXPECT_EQ(TabStops.b2, 152 * a / 4);
    EXPECT_EQ(TabStops.e, 42 * a / 4);
    EXPECT_EQ(TabStops.width, 800);

    WriteConfig("QORVAN.INI",
                "[" + section_ + "]\r\ndx=800\r\n[Configuration]\r\nAligned extension=0\r\n");
    LoadTabStops(800);
    // -1 means the extension has no stop of its own.
    EXPECT_EQ(TabStops.e, -1);
}

TEST_F(Fonts, StopsStoredForANarrowerWindowMoveByHalfTheDifference) {
    // Values in quarter letters and the width they were stored for.
    WriteConfig("QORVAN.INI", "[" + section_ + "]\r\nTabstops=400,420,600,200,600\r\n");
    LoadMainFonts(600);
    const int a = MainFonts.avgCharWidth;
    const TabStopSet at600 = TabStops;
    EXPECT_EQ(at600.b0, 400 * a / 4);
    // The stops were stored for a width of 600; 800 is 200 wider, so each moves right by half of
    // that, 100.
    LoadTabStops(800);
    EXPECT_EQ(TabStops.b0, at600.b0 + 100);
    EXPECT_EQ(TabStops.b1, at600.b1 + 100);
    EXPECT_EQ(TabStops.b2, at600.b2 + 100);
    EXPECT_EQ(TabStops.e, at600.e + 100);
    EXPECT_EQ(TabStops.width, 800);

    WriteConfig("QORVAN.INI", "[" + section_ +
                                  "]\r\nTabstops=400,420,600,200,600\r\n"
                                  "[Tabstops]\r\nAdjustWidth=0\r\n");
    // With AdjustWidth=0 the stops stay as stored, although the window is again 200 wider.
    LoadTabStops(800);
    EXPECT_EQ(TabStops.b0, at600.b0);
}

TEST_F(Fonts, ShrinkingKeepsTheSizeColumnAtLeast150Pixels) {
    // The stops and the flag below are globals, set directly so that nothing left by an earlier
    // load decides the result.
    TabStops = {200, 210, 300, -1, 1000};
    AdjustTabWidth = true;
    AdjustTabStops(600); // half of -400 would put b0 at 0
    // The shift is cut to -50 instead of -200, and b1 moves by the same 50 to keep its distance.
    EXPECT_EQ(TabStops.b0, 150);
    EXPECT_EQ(TabStops.b1, 160);
    EXPECT_EQ(TabStops.e, -1);
    // The width falls by twice the shift really made, to 900 and not 600, so it still matches the
    // stops.
    EXPECT_EQ(TabStops.width, 1000 - 100);
}

TEST_F(Fonts, HeaderCaptionsFromTheTexts) {
    EXPECT_EQ(HeaderCaptionTexts(),
              (std::vector<std::string>{"Name", "Ext", "Size", "Date", "Attr"}));
}

} // namespace
