// Window settings (offscreen): the main window's size, place and column
// stops survive a close and a new start; saved placements of other windows;
// the drive hints.
#include "windowfixture.h"

#include "mainwin/panels/fonts.h"
#include "mainwin/winsettings.h"

#include <QWidget>

namespace {

using WindowSettings = MainWindowTest;

// Checks that window state makes the full trip through the ini file: a test sets geometry or tab
// stops, has them saved, reads the raw keys with Crudini, and then restores them. FormatScreenKey
// gives the section for geometry, while the tab stops also have their own section. The main window
// saves on close, so each restart runs in the order close, window_.reset(), Show. TabStops and
// MainFonts are globals that outlive the window, so tests reset or restore them by hand.
TEST_F(WindowSettings, SizePlaceAndColumnsSurviveACloseAndARestart) {
    TQORVANMAIN &w = Show();
    w.setGeometry(40, 30, 700, 520);
    // qWait runs the event loop, so the move and resize are delivered before the window is closed.
    QTest::qWait(20);
    // The user widened the size column (as a drag of the header does).
    TabStops.b0 += 24;
    TabStops.b1 += 24;
    TabStops.b2 += 24;
    const TabStopSet before = TabStops;
    ASSERT_TRUE(w.close());

    const std::string sec = FormatScreenKey();
    EXPECT_EQ(Crudini(sec, "x"), "40");
    EXPECT_EQ(Crudini(sec, "y"), "30");
    EXPECT_EQ(Crudini(sec, "dx"), "700");
    EXPECT_EQ(Crudini(sec, "dy"), "520");
    EXPECT_EQ(Crudini(sec, "maximized"), "0");
    // Stops are stored in quarters of an average letter, not pixels; key 0 holds b0 and key 3
    // holds b2.
    EXPECT_EQ(Crudini("Tabstops", "0"), std::to_string(PixelsToCharUnits(before.b0)));
    EXPECT_EQ(Crudini("Tabstops", "3"), std::to_string(PixelsToCharUnits(before.b2)));
    // The text after the last comma of the list is the window width, 700 here.
    EXPECT_EQ(Crudini(sec, "Tabstops").substr(Crudini(sec, "Tabstops").rfind(',') + 1), "700");

    window_.reset();
    // Without clearing the global, the checks below would pass on values left in memory.
    TabStops = TabStopSet{};
    TQORVANMAIN &again = Show();
    EXPECT_EQ(again.geometry(), QRect(40, 30, 700, 520));
    // Quarter letters lose less than a quarter letter.
    const int slack = MainFonts.avgCharWidth / 4 + 1;
    // With letters 7 pixels wide, slack is 7 / 4 + 1 = 2 pixels.
    EXPECT_NEAR(TabStops.b0, before.b0, slack);
    EXPECT_NEAR(TabStops.b1, before.b1, slack);
    EXPECT_NEAR(TabStops.b2, before.b2, slack);
    EXPECT_NEAR(TabStops.e, before.e, slack);
}

TEST_F(WindowSettings, MaximisedComesBackMaximised) {
    TQORVANMAIN &w = Show();
    w.setGeometry(50, 60, 640, 480);
    w.showMaximized();
    QTest::qWait(20);
    ASSERT_TRUE(w.close());
    const std::string sec = FormatScreenKey();
    EXPECT_EQ(Crudini(sec, "maximized"), "1");
    // The normal size is what is kept.
    EXPECT_EQ(Crudini(sec, "dx"), "640");
    window_.reset();
    EXPECT_TRUE(Show().isMaximized());
}

TEST_F(WindowSettings, PlacementOfOtherWindows) {
    const std::string sec = FormatScreenKey();
    // With no keys the call returns false and the dialog keeps its geometry. TreeDlgX alone is
    // enough to restore: Y then becomes -100 and the size comes from the 320 by 240 passed in.
    struct Case {
        const char *stored; // lines of the screen-named section
        bool restored;
        QRect geometry;
        bool maximized;
    } cases[] = {
        {"", false, QRect(5, 6, 300, 200), false},
        {"TreeDlgX=10\r\n", true, QRect(10, -100, 320, 240), false},
        {"TreeDlgX=10\r\nTreeDlgY=20\r\nTreeDlgDX=400\r\nTreeDlgDY=300\r\n", true,
         QRect(10, 20, 400, 300), false},
        {"TreeDlgX=10\r\nTreeDlgY=20\r\nTreeDlgDX=400\r\nTreeDlgDY=300\r\nTreeDlgMax=1\r\n", true,
         QRect(10, 20, 400, 300), true},
    };
    const WindowPlacementSettings treeDlg{"TreeDlg"};
    for (const Case &c : cases) {
        WriteConfig("QORVAN.INI", "[" + sec + "]\r\n" + c.stored);
        QWidget dialog;
        dialog.setGeometry(5, 6, 300, 200);
        EXPECT_EQ(RestoreWindowPlacement(&dialog, treeDlg, 320, 240), c.restored) << c.stored;
        EXPECT_EQ(dialog.geometry(), c.geometry) << c.stored;
        EXPECT_EQ(dialog.windowState().testFlag(Qt::WindowMaximized), c.maximized) << c.stored;
    }
    // Saved and read back; a left edge of -1 is kept as 0.
    QWidget dialog;
    dialog.setGeometry(-1, 15, 333, 222);
    const WindowPlacementSettings viewer{"Viewer"};
    SaveWindowPlacement(&dialog, viewer);
    EXPECT_EQ(Crudini(sec, "ViewerX"), "0");
    EXPECT_EQ(Crudini(sec, "ViewerY"), "15");
    EXPECT_EQ(Crudini(sec, "ViewerDX"), "333");
    EXPECT_EQ(Crudini(sec, "ViewerDY"), "222");
    EXPECT_EQ(Crudini(sec, "ViewerMax"), "0");
}

TEST_F(WindowSettings, DriveHintsAndTabstopsInQuarterLetters) {
    WriteConfig("QORVAN.INI", "[DriveHints]\r\nD=USB stick\r\n");
    EXPECT_EQ(DriveHint('d'), "USB stick");
    EXPECT_EQ(DriveHint('D'), "USB stick");
    EXPECT_EQ(DriveHint('e'), "");
    const int saved = MainFonts.avgCharWidth;
    MainFonts.avgCharWidth = 7;
    struct Case {
        int pixels, units;
    } cases[] = {{0, 0}, {7, 4}, {100, 57}, {-7, -4}, {-100, -57}};
    for (const Case &c : cases) {
        // 100 pixels at 7 per letter are 400 / 7 = 57.1 quarters, stored as 57. The negative case
        // gives -57, where rounding down would give -58.
        WriteTabstop(c.pixels, "4");
        EXPECT_EQ(Crudini("Tabstops", "4"), std::to_string(c.units)) << c.pixels;
    }
    MainFonts.avgCharWidth = saved;
}

} // namespace
