// The main menu from the user's menu file (offscreen): built at the start,
// replaced and given back on UM_MENUCHANGED, and a bad file leaves the menu
// that was there.
#include "windowfixture.h"

#include "mainwin/cmdnumbers.h"

#include <QMenu>
#include <QMenuBar>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class MainMenuFile : public MainWindowTest {
  protected:
    void SetUp() override {
        extraIni_ = "[Configuration]\r\nMainmenu=mine.mnu\r\n";
        MainWindowTest::SetUp();
        std::filesystem::create_directories(root_ / "config" / "language");
    }
    void Menu(const std::string &text) {
        std::ofstream(root_ / "config" / "language" / "mine.mnu", std::ios::binary) << text;
    }
    std::vector<std::string> BarTitles() {
        std::vector<std::string> out;
        for (QAction *a : window_->menuBar()->actions())
            out.push_back(a->text().toStdString());
        return out;
    }
};

TEST_F(MainMenuFile, LoadedAtStartAndItemsRunTheirCommands) {
    Menu("POPUP \"&Mine\"\n"
         "  MENUITEM \"&Brief\\tCtrl+F1\", cm_SrcBrief\n"
         "  MENUITEM \"&Full\", 302\n"
         "  MENUITEM \"&Gone\", cm_NoSuchCommand\n"
         "END_POPUP\n");
    TQORVANMAIN &w = Show();
    // The unknown name was reported and the user went on (OK).
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0].text,
              "Unknown identifier in line 4 of menu file:\rcm_NoSuchCommand");
    EXPECT_EQ(BarTitles(), (std::vector<std::string>{"&Mine", "&Start"}));
    EXPECT_TRUE(w.MenuFromFile());
    QMenu *mine = w.menuBar()->actions()[0]->menu();
    ASSERT_NE(mine, nullptr);
    ASSERT_EQ(mine->actions().size(), 3);
    EXPECT_EQ(mine->actions()[0]->text(), "&Brief\tCtrl+F1");
    EXPECT_EQ(mine->actions()[0]->property("tag").toInt(), int(cm_SrcBrief));
    EXPECT_FALSE(mine->actions()[2]->isEnabled());
    EXPECT_EQ(mine->actions()[2]->property("tag").toInt(), -1);
    EXPECT_EQ(w.MenuItem(cm_SrcBrief), mine->actions()[0]);

    w.P[LeftSide].list->setFocus();
    QApplication::processEvents();
    SourceSide = LeftSide;
    mine->actions()[0]->trigger();
    EXPECT_EQ(Panels[LeftSide].viewMode, ViewBrief);
    mine->actions()[1]->trigger();
    EXPECT_EQ(Panels[LeftSide].viewMode, ViewFull);
}

TEST_F(MainMenuFile, ChangedMenuReplacesAndABadFileGivesTheBuiltInBack) {
    Menu("POPUP \"&One\"\nMENUITEM \"x\", 302\nEND_POPUP\n");
    TQORVANMAIN &w = Show();
    EXPECT_EQ(BarTitles(), (std::vector<std::string>{"&One", "&Start"}));

    Menu("POPUP \"&Two\"\nEND_POPUP\nSTARTMENU\nPOPUP \"&Three\"\nEND_POPUP\n");
    SendMessage(w.Handle(), UM_MENUCHANGED, 0, 0);
    EXPECT_EQ(BarTitles(), (std::vector<std::string>{"&Two", "&Start", "&Three"}));
    EXPECT_EQ(w.MenuItem(302), nullptr);

    // Not closed: the message, then the built-in menu with its items.
    dialogs_.asked.clear();
    Menu("POPUP \"&Four\"\nMENUITEM \"x\", 302\n");
    SendMessage(w.Handle(), UM_MENUCHANGED, 0, 0);
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0].text, "Missing END_POPUP after line 2 of menu file:\r");
    EXPECT_FALSE(w.MenuFromFile());
    EXPECT_NE(w.MenuItem(cm_SrcBrief), nullptr);
    EXPECT_EQ(BarTitles().front(), "&Files");
}

// A FIFO under the menu file's name holds no menu: the window neither waits
// for a writer nor keeps the old menu, it gives the built-in one back.
TEST_F(MainMenuFile, AFifoUnderTheMenuFilesNameGivesTheBuiltInMenuAtOnce) {
    Menu("POPUP \"&One\"\nMENUITEM \"x\", 302\nEND_POPUP\n");
    TQORVANMAIN &w = Show();
    ASSERT_TRUE(w.MenuFromFile());
    const std::filesystem::path menu = root_ / "config" / "language" / "mine.mnu";
    std::filesystem::remove(menu);
    ASSERT_EQ(::mkfifo(menu.c_str(), 0644), 0);
    ::alarm(10); // a regression waits for a writer that never comes
    SendMessage(w.Handle(), UM_MENUCHANGED, 0, 0);
    ::alarm(0);
    EXPECT_FALSE(w.MenuFromFile());
    EXPECT_EQ(BarTitles().front(), "&Files");
    EXPECT_TRUE(dialogs_.asked.empty());
}

} // namespace
