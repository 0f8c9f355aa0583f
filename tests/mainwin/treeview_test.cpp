// The tree view of a panel through its keys: Num + lists the caret folder's
// subfolders (not links), Num - hides them, a folder made or removed outside
// shows on the next expansion, and with autotreechange the caret's folder
// opens in the other panel.
#include "mainwin/panels/treeview.h"

#include "mainwin/dispatch.h"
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

} // namespace
