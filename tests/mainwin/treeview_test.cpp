// The tree view of a panel through its keys: Num + lists the caret folder's
// subfolders (not links), Num - hides them, a folder made or removed outside
// shows on the next expansion, and with autotreechange the caret's folder
// opens in the other panel.
#include "mainwin/panels/treeview.h"

#include "mainwin/dispatch.h"
#include "mainwin/panels/paneldraw.h"
#include "panel/panelread.h"
#include "windowfixture.h"

namespace {

namespace fs = std::filesystem;

class TreeViewPanel : public MainWindowTest {
  protected:
    void SetUp() override {
        extraIni_ = "[Configuration]\r\nautotreechange=1\r\n";
        MainWindowTest::SetUp();
        drive_ = root_ / "drive-d";
        for (const char *d : {"alpha/beta", "alpha/gamma", "bravo"})
            fs::create_directories(drive_ / d);
        fs::create_directory_symlink("..", drive_ / "alpha" / "loop");
        std::ofstream(drive_ / "bravo" / "in-bravo") << "b";
        WriteConfig("drives.ini", "[Drives]\nD=" + drive_.string() + "\n");
        RescanDrives();
        WriteConfig("QORVAN.INI", "[left]\r\npath=d:\\\r\n[right]\r\npath=d:\\\r\n" + extraIni_);
    }
    void TearDown() override {
        window_.reset();
        fs::remove(root_ / "config" / "drives.ini");
        RescanDrives();
        MainWindowTest::TearDown();
    }
    void NumKey(int key) { Key(key, Qt::KeypadModifier); }
    fs::path drive_;
};

TEST_F(TreeViewPanel, NumPlusAndMinusOpenAndCloseAFolder) {
    TQORVANMAIN &w = ShowLeft();
    w.ExecuteCommand(cm_LeftTree, 0);
    ASSERT_EQ(Panels[LeftSide].viewMode, ViewTree);
    ASSERT_EQ(Names(LeftSide), (std::vector<std::string>{".\\.", "alpha", "bravo"}));
    SetPanelCaret(LeftSide, 1);
    NumKey(Qt::Key_Plus);
    EXPECT_EQ(Names(LeftSide),
              (std::vector<std::string>{".\\.", "alpha", "alpha\\beta", "alpha\\gamma", "bravo"}));
    EXPECT_EQ(GetPanelCaret(LeftSide), 1);
    EXPECT_EQ(int32_t(Panels[LeftSide].collection->At(2)->DateTime), 1);
    NumKey(Qt::Key_Minus);
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{".\\.", "alpha", "bravo"}));
    EXPECT_NE(Panels[LeftSide].collection->At(1)->SizeLow & 0x80000000u, 0u); // plus box

    // Made and removed outside: the next expansion shows it as it is, in
    // name order among its siblings.
    fs::remove(drive_ / "alpha" / "beta");
    fs::create_directory(drive_ / "alpha" / "Delta");
    NumKey(Qt::Key_Plus);
    EXPECT_EQ(Names(LeftSide),
              (std::vector<std::string>{".\\.", "alpha", "alpha\\Delta", "alpha\\gamma", "bravo"}));
    // A folder that is open drops a vanished subfolder when opened again.
    NumKey(Qt::Key_Minus);
    NumKey(Qt::Key_Plus);
    fs::remove(drive_ / "alpha" / "gamma");
    NumKey(Qt::Key_Plus);
    EXPECT_EQ(Names(LeftSide),
              (std::vector<std::string>{".\\.", "alpha", "alpha\\Delta", "bravo"}));
}

TEST_F(TreeViewPanel, TheCaretShowsItsFolderInTheOtherPanel) {
    TQORVANMAIN &w = ShowLeft();
    w.ExecuteCommand(cm_LeftTree, 0);
    w.P[LeftSide].list->setFocus();
    SetPanelCaret(LeftSide, 1);
    Key(Qt::Key_Down);
    EXPECT_EQ(Panels[RightSide].path, "d:\\bravo");
    EXPECT_NE(IndexOf(RightSide, "in-bravo"), GetPanelItemCount(RightSide));
    Key(Qt::Key_Up);
    EXPECT_EQ(Panels[RightSide].path, "d:\\alpha");
}

// Ctrl+F8 opens the tree on the folder the other panel shows, unfolded down
// to it; Ctrl+F2 leaves the tree for the folder the panel showed before.
TEST_F(TreeViewPanel, CtrlF8OpensOnTheOtherFolderAndComesBack) {
    fs::create_directories(drive_ / "alpha" / "gamma" / "deep");
    TQORVANMAIN &w = ShowLeft();
    ShowPanelPath(RightSide, "d:\\alpha\\gamma\\deep", 0, false);
    ShowPanelPath(LeftSide, "d:\\bravo", 0, false);
    w.P[LeftSide].list->setFocus();
    QApplication::processEvents();
    Key(Qt::Key_F8, Qt::ControlModifier);
    ASSERT_EQ(Panels[LeftSide].viewMode, ViewTree);
    EXPECT_EQ(Names(LeftSide),
              (std::vector<std::string>{".\\.", "alpha", "alpha\\beta", "alpha\\gamma",
                                        "alpha\\gamma\\deep", "bravo"}));
    EXPECT_EQ(Names(LeftSide)[size_t(GetPanelCaret(LeftSide))], "alpha\\gamma\\deep");
    // The other panel stays where it was.
    EXPECT_EQ(Panels[RightSide].path, "d:\\alpha\\gamma\\deep");
    Key(Qt::Key_F2, Qt::ControlModifier);
    EXPECT_EQ(Panels[LeftSide].viewMode, ViewFull);
    EXPECT_EQ(Panels[LeftSide].path, "d:\\bravo");
    EXPECT_NE(IndexOf(LeftSide, "in-bravo"), GetPanelItemCount(LeftSide));
}

// A click on a row's box opens or closes its folder; a click on its name
// only moves the caret.
TEST_F(TreeViewPanel, ClicksOnThePlusAndMinusBoxes) {
    TQORVANMAIN &w = ShowLeft();
    w.ExecuteCommand(cm_LeftTree, 0);
    ASSERT_EQ(Names(LeftSide), (std::vector<std::string>{".\\.", "alpha", "bravo"}));
    auto *list = w.P[LeftSide].list;
    auto click = [&](int row, int x) {
        const QRect r = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          QPoint(r.left() + x, r.center().y()));
        QApplication::processEvents();
    };
    const int box = TreeIndent() / 2; // depth 0
    const std::vector<std::string> closed{".\\.", "alpha", "bravo"};
    const std::vector<std::string> open{".\\.", "alpha", "alpha\\beta", "alpha\\gamma", "bravo"};
    struct Case {
        const char *what;
        int row, x;
        std::vector<std::string> after;
    } cases[] = {
        {"name of a closed folder", 1, box + 4 * TreeIndent(), closed},
        {"plus box", 1, box, open},
        {"minus box", 1, box, closed},
        {"beside the box", 1, box + TreeIndent(), closed},
        {"box of a folder without subfolders", 2, box, closed},
    };
    for (const Case &c : cases) {
        click(c.row, c.x);
        EXPECT_EQ(Names(LeftSide), c.after) << c.what;
        EXPECT_EQ(GetPanelCaret(LeftSide), c.row) << c.what;
        EXPECT_EQ(TreeBoxHitTest(LeftSide, c.row, 32767) != 0, c.row == 1) << c.what;
    }
    EXPECT_EQ(Panels[LeftSide].viewMode, ViewTree);
}

} // namespace
