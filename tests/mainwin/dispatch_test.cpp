// Commands by number: views, sorting, filters, settings toggles read back
// with crudini, the saved placement, the divider and vertical arrangement,
// the answer for numbers without an action, and the tree-cache flush that
// follows every command. Also the window's placement at creation and the
// keys of the file lists.
#include "windowfixture.h"

#include "mainwin/dispatch.h"
#include "mainwin/mainsettings.h"
#include "mainwin/panels/fonts.h"
#include "panel/treecache.h"
#include "shared/masks.h"
#include "shared/widgets/mypanel.h"
#include "testutil/sandbox.h"

#include <QApplication>
#include <QScreen>

namespace {

using Commands = MainWindowTest;

// The dialogs_ member stands in for the real boxes and records each request in asked, so a test
// can read what a command would have shown. PendingCommands() has to hold at least one entry here,
// because front() on an empty list is undefined.
TEST_F(Commands, NumbersWithoutAnActionAnswerNotImplemented) {
    Show();
    // Unknown numbers, and commands whose part of the program is not built yet.
    for (int c : {4711, int(PendingCommands().front())}) {
        dialogs_.asked.clear();
        window_->ExecuteCommand(c, 0);
        // An ASSERT, since the checks below index asked[0] and must not run on an empty list.
        ASSERT_EQ(dialogs_.asked.size(), 1u) << c;
        EXPECT_EQ(dialogs_.asked[0].text, "Function not implemented!") << c;
        EXPECT_EQ(dialogs_.asked[0].caption, "Quorvane");
        EXPECT_EQ(dialogs_.asked[0].flags, MB_OK);
    }
}

TEST_F(Commands, PortConnectionAsksForTheRoleWhenAPortExists) {
    Show();
    const std::string ports = qvtest::MakeTempDir("qv-ports");
    // The variable holds for the whole process, so it is removed again below before the folder it
    // names disappears.
    setenv("QUORVANE_PARPORT_DIR", ports.c_str(), 1);
    // Without a port there is nothing to ask.
    dialogs_.asked.clear();
    window_->ExecuteCommand(cm_PortConnect, 0);
    EXPECT_TRUE(dialogs_.asked.empty());
    // An empty file with this name is enough to count as a port. It appears only after the first
    // command, so the second one has to look into the folder again.
    qvtest::WriteFile(ports + "/parport0", "");
    window_->ExecuteCommand(cm_PortConnect, 0);
    ASSERT_FALSE(dialogs_.asked.empty());
    EXPECT_EQ(dialogs_.asked[0].caption, "PORT");
    // With start position 0, rfind returns 0 only if the text begins with this sentence; whatever
    // follows it is left open.
    EXPECT_EQ(dialogs_.asked[0].text.rfind("Should this machine be the client or the server?", 0),
              0u);
    unsetenv("QUORVANE_PARPORT_DIR");
    qvtest::RemoveTree(ports);
}

TEST_F(Commands, EveryCommandFlushesTheTreeCache) {
    Show();
    const std::string root = "c:\\";
    WriteTreeCache(root, std::vector<std::string>{"tmp"});
    NoteDirCreated("c:\\tmp\\made-by-a-command");
    window_->ExecuteCommand(4711, 0); // even one that only answers "not implemented"
    std::vector<std::string> names;
    ASSERT_TRUE(ReadTreeCacheNames(root, names));
    // The cache keeps names relative to its root: "c:\tmp\made-by-a-command" under "c:\" is stored
    // as "tmp\made-by-a-command".
    EXPECT_NE(std::find(names.begin(), names.end(), "tmp\\made-by-a-command"), names.end());
}

TEST_F(Commands, ViewCommandsByPanel) {
    TQORVANMAIN &w = Show();
    // The hundreds digit picks the panel (1 left, 2 right) and the rest the view (01 brief, 02
    // full), so 202 is the full view on the right. Only the brief view gives the list a column
    // count above 0.
    struct Case {
        int command, side, view;
    } cases[] = {{101, LeftSide, ViewBrief},
                 {202, RightSide, ViewFull},
                 {201, RightSide, ViewBrief},
                 {102, LeftSide, ViewFull}};
    for (const Case &c : cases) {
        w.ExecuteCommand(c.command, 0);
        EXPECT_EQ(Panels[c.side].viewMode, c.view) << c.command;
        EXPECT_EQ(w.P[c.side].list->Columns() > 0, c.view == ViewBrief) << c.command;
    }
    // 3xx acts on the source panel.
    SourceSide = RightSide;
    // The loop left the right panel brief (201) and the left one full (102), so 302 has a view to
    // change on the right.
    w.ExecuteCommand(302, 0);
    EXPECT_EQ(Panels[RightSide].viewMode, ViewFull);
    EXPECT_EQ(Panels[LeftSide].viewMode, ViewFull);
    EXPECT_EQ(CommandSide(302), RightSide);
    // A 1xx number keeps meaning the left panel even though the source is now the right one.
    EXPECT_EQ(CommandSide(102), LeftSide);
}

TEST_F(Commands, SortAndReverse) {
    TQORVANMAIN &w = Show();
    w.ExecuteCommand(123, 0); // size: starts with the largest
    EXPECT_EQ(Panels[LeftSide].sortColumn, 2);
    EXPECT_TRUE(Panels[LeftSide].reverse);
    // Reversing reorders the files only: ".." and "sub" stay in front in both directions. By size,
    // b.bin (3000 bytes) comes before a.txt (5 bytes).
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{"..", "sub", "b.bin", "a.txt"}));
    EXPECT_EQ(w.P[LeftSide].header->SelectedHeader(), 2);
    w.ExecuteCommand(130, 0);
    EXPECT_FALSE(Panels[LeftSide].reverse);
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{"..", "sub", "a.txt", "b.bin"}));
    w.ExecuteCommand(121, 0);
    EXPECT_EQ(Panels[LeftSide].sortColumn, 0);
    // The menu carries the 3xx numbers of the source panel, and its check marks are read after
    // this refresh.
    w.UpdateMenuMarks();
    EXPECT_TRUE(w.MenuItem(321)->isChecked());
    EXPECT_FALSE(w.MenuItem(323)->isChecked());
}

TEST_F(Commands, FiltersChangeTheMaskAndReread) {
    TQORVANMAIN &w = Show();
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the command. The panel was filled earlier, so run.exe can show up only through a new
    // read.
    std::ofstream(leftDir_ / "run.exe") << "x";
    w.ExecuteCommand(111, 0);
    EXPECT_EQ(Panels[LeftSide].filter, FilterPrograms);
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{"..", "sub", "run.exe"}));
    w.ExecuteCommand(112, 0);
    EXPECT_EQ(Panels[LeftSide].mask, "*.*");
    // The five rows are "..", "sub", a.txt, b.bin and run.exe.
    EXPECT_EQ(GetPanelItemCount(LeftSide), 5);
    Panels[LeftSide].userMask = "*.txt";
    w.ExecuteCommand(113, 0);
    // Folders are exempt from the mask: "sub" stays although it does not match *.txt.
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{"..", "sub", "a.txt"}));
    EXPECT_EQ(w.P[LeftSide].path->Caption().toStdString(), leftDir_.string() + "/*.txt");
}

TEST_F(Commands, SettingsTogglesAreWrittenAtOnce) {
    TQORVANMAIN &w = Show();
    // The starting value is remembered instead of assumed, so the expectations hold for either
    // default.
    const bool before = ShowHiddenSystem;
    w.ExecuteCommand(2011, 0);
    EXPECT_EQ(Crudini("Configuration", "ShowHiddenSystem"), before ? "0" : "1");
    w.ExecuteCommand(2011, 0);
    EXPECT_EQ(Crudini("Configuration", "ShowHiddenSystem"), before ? "1" : "0");
    // Two toggles restore the starting value. The masks differ in the bits 0x02 and 0x04, which
    // are set only while hidden and system entries are shown.
    EXPECT_EQ(SearchAttrMask(), before ? 0x27 : 0x21);
    w.ExecuteCommand(2012, 0);
    // One toggle yields 0, so this setting starts switched on.
    EXPECT_EQ(Crudini("Configuration", "SortDirsByName"), "0");
    // Off by default: the first toggle switches the lower-casing on.
    EXPECT_FALSE(Small83Names);
    w.ExecuteCommand(2013, 0);
    EXPECT_EQ(Crudini("Configuration", "Small83Names"), "1");
    EXPECT_TRUE(Small83Names);
    w.ExecuteCommand(2013, 0);
    EXPECT_EQ(Crudini("Configuration", "Small83Names"), "0");
    EXPECT_FALSE(Small83Names);
}

TEST_F(Commands, SavePositionWritesTheScreenSection) {
    TQORVANMAIN &w = Show();
    // The ratio counts thousandths of the window, so 300 gives the left panel about 30 percent.
    w.SetDividerRatio(300);
    w.ExecuteCommand(493, 0);
    const std::string sec = FormatScreenKey();
    EXPECT_EQ(Crudini(sec, "Divider"), "300");
    EXPECT_EQ(Crudini(sec, "maximized"), "0");
    EXPECT_EQ(Crudini(sec, "dx"), std::to_string(w.normalGeometry().width()));
    EXPECT_EQ(Crudini(sec, "dy"), std::to_string(w.normalGeometry().height()));
    EXPECT_EQ(Crudini(sec, "x"), std::to_string(w.normalGeometry().x()));
    w.ExecuteCommand(909, 0);
    EXPECT_EQ(w.DividerRatio(), 500);
    // 580 saves the panels as well.
    w.ExecuteCommand(101, 0);
    w.ExecuteCommand(580, 0);
    EXPECT_EQ(Crudini("left", "ShowAllDetails"), "0");
    EXPECT_EQ(Crudini("left", "path"), leftProg_);
    EXPECT_EQ(Crudini(sec, "Divider"), "500");
}

TEST_F(Commands, DividerAndVerticalArrangement) {
    TQORVANMAIN &w = Show();
    w.SetDividerRatio(250);
    const int cw = w.centralWidget()->width();
    // Whole-number arithmetic: a central widget 800 wide gives 800 * 250 / 1000 - 3 = 197.
    EXPECT_EQ(w.P[LeftSide].frame->width(), cw * 250 / 1000 - 3);
    w.ExecuteCommand(305, 0);
    EXPECT_TRUE(PanelsVertical);
    EXPECT_LT(w.P[LeftSide].frame->geometry().bottom(), w.P[RightSide].frame->geometry().top());
    EXPECT_EQ(w.P[LeftSide].frame->width(), w.P[RightSide].frame->width());
    w.ExecuteCommand(580, 0);
    EXPECT_EQ(Crudini("Configuration", "PanelsVertical"), "1");
    // Back to side by side, so that the ratios below change the panels' widths again and not their
    // heights.
    w.ExecuteCommand(305, 0);
    EXPECT_FALSE(PanelsVertical);
    // A panel narrower than 5 pixels hides its list, and shows it again when wider.
    w.SetDividerRatio(0);
    EXPECT_FALSE(w.P[LeftSide].list->isVisible());
    w.SetDividerRatio(500);
    EXPECT_TRUE(w.P[LeftSide].list->isVisible());
}

TEST_F(Commands, QuitClosesTheWindow) {
    TQORVANMAIN &w = Show();
    w.ExecuteCommand(24340, 0);
    // The wait keeps events running and ends as soon as the window is hidden; 30 seconds is only
    // the upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 30000));
    // Closing saved the panels.
    EXPECT_EQ(Crudini("right", "path"), rightProg_);
}

TEST_F(Commands, EnterOpensDirectoriesAndTheParentKeepsTheCaret) {
    TQORVANMAIN &w = Show();
    QWidget *list = w.P[LeftSide].list;
    list->setFocus();
    SetPanelCaret(LeftSide, 1); // sub
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(Panels[LeftSide].path, leftProg_ + "\\sub");
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{".."}));
    QTest::keyClick(list, Qt::Key_Backspace);
    EXPECT_EQ(Panels[LeftSide].path, leftProg_);
    // Going up puts the caret on the folder just left, not on the first row.
    EXPECT_EQ(Names(LeftSide)[size_t(GetPanelCaret(LeftSide))], "sub");
    // Enter on a file starts the program its extension names; one that is
    // not there is reported (no desktop opener is asked, whether or not one
    // is installed).
    WriteConfig("win.ini", "[Extensions]\r\ntxt=/nonexistent/viewer ^.txt\r\n");
    SetPanelCaret(LeftSide, 2);
    dialogs_.asked.clear();
    QTest::keyClick(list, Qt::Key_Return);
    // There is no wait before this check, so the failed start must be reported while the key press
    // is still being handled.
    EXPECT_EQ(dialogs_.asked.size(), 1u);
}

TEST_F(Commands, InsertSelectsAndTabSwitchesPanels) {
    TQORVANMAIN &w = Show();
    QWidget *list = w.P[LeftSide].list;
    list->setFocus();
    SetPanelCaret(LeftSide, 0);
    QTest::keyClick(list, Qt::Key_Insert); // "..": never selected
    QTest::keyClick(list, Qt::Key_Insert);
    // Insert moves the caret down even from "..", so three presses starting at row 0 select rows 1
    // and 2 and end on row 3.
    QTest::keyClick(list, Qt::Key_Insert);
    EXPECT_FALSE(IsPanelItemSelected(LeftSide, 0));
    EXPECT_TRUE(IsPanelItemSelected(LeftSide, 1));
    EXPECT_TRUE(IsPanelItemSelected(LeftSide, 2));
    EXPECT_EQ(GetPanelCaret(LeftSide), 3);
    // The ".." row is not counted among the 3 files. Sizes are rounded up to whole k: the selected
    // 5 bytes read as 1, and all 3005 bytes as 3.
    EXPECT_EQ(w.P[LeftSide].size->Caption().toStdString(), "1 of 3 k in 2 of 3 files selected");
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_EQ(SourceSide, RightSide);
    EXPECT_TRUE(w.P[RightSide].list->hasFocus());
    // Ctrl+F1 is the brief view of the source panel.
    QTest::keyClick(w.P[RightSide].list, Qt::Key_F1, Qt::ControlModifier);
    EXPECT_EQ(Panels[RightSide].viewMode, ViewBrief);
}

// Placement is decided when the window is constructed, so these tests have their settings in place
// before they create one.
class Placement : public MainWindowTest {};

TEST_F(Placement, WithoutSavedPlacementTheWindowIsCentred) {
    const ScreenMetrics sm = CurrentScreenMetrics();
    TQORVANMAIN w;
    // Only the screen's width chooses the size, for the height too. A 1280 x 1024 screen gives 800
    // x 600 at x = 240, y = 212.
    const int dx = sm.width >= 1024 ? 800 : sm.width >= 800 ? 750 : 640;
    const int dy = sm.width >= 1024 ? 600 : sm.width >= 800 ? 550 : 480;
    EXPECT_EQ(w.geometry().size(), QSize(dx, dy));
    EXPECT_EQ(w.geometry().x(), (sm.width - dx) / 2);
    EXPECT_EQ(w.geometry().y(), (sm.height - dy) / 2);
}

TEST_F(Placement, SavedPlacementAndAMissingY) {
    const std::string sec = FormatScreenKey();
    WriteConfig("QORVAN.INI",
                "[" + sec + "]\r\nx=10\r\ny=20\r\ndx=500\r\ndy=400\r\nDivider=700\r\n");
    {
        // The inner block destroys this window before the settings are rewritten for the second
        // one.
        TQORVANMAIN w;
        EXPECT_EQ(w.geometry(), QRect(10, 20, 500, 400));
        EXPECT_EQ(w.DividerRatio(), 700);
    }
    WriteConfig("QORVAN.INI", "[" + sec + "]\r\nx=10\r\ndx=500\r\ndy=400\r\n");
    const ScreenMetrics sm = CurrentScreenMetrics();
    TQORVANMAIN w;
    // Without y the saved x is dropped as well, while the saved size is kept: on a screen 1280
    // wide, x becomes 390 and not 10.
    EXPECT_EQ(w.geometry(), QRect((sm.width - 500) / 2, (sm.height - 400) / 2, 500, 400));
}

TEST_F(Placement, LayoutSwitchesHideParts) {
    extraIni_ = "[Layout]\r\nDriveCombo=0\r\nStatusBar=0\r\nKeyButtons=0\r\nTabHeader=0\r\n";
    // The framework has already run SetUp, and it will call TearDown once more after the body,
    // which then pairs with the SetUp called here.
    TearDown(); // the first folder goes; SetUp makes a new one with the switches
    SetUp();
    TQORVANMAIN &w = Show();
    EXPECT_FALSE(w.P[LeftSide].drives->isVisible());
    EXPECT_FALSE(w.P[LeftSide].size->isVisible());
    EXPECT_FALSE(w.P[LeftSide].header->isVisible());
    EXPECT_FALSE(w.KeyButtons[0]->isVisible());
    EXPECT_TRUE(w.P[LeftSide].path->isVisible());
    // The list reaches the panel's bottom when there is no size line.
    EXPECT_EQ(w.P[LeftSide].list->geometry().bottom(), w.P[LeftSide].frame->geometry().bottom());
}

} // namespace
