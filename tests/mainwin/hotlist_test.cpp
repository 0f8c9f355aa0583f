/*
 * Checks the directory history of a panel and the directory hotlist, first as plain functions and
 * then through the popup menus of a real window. The history tests fill the global panel state by
 * hand and compare the steps and menu items computed from it. The window tests write a [DirMenu]
 * section, show the window, open a menu by its command number and answer it with keys. They then
 * read back the settings or the panel's path, so the configuration has to be written before the
 * window is shown.
 */
#include "mainwin/menus/hotlist.h"

#include "mainwin/cmdnumbers.h"
#include "mainwin/menus/popupmenus.h"
#include "panel/dirhist.h"
#include "panel/panelread.h"

#include "popupanswer.h"
#include "windowfixture.h"

#include <QAction>
#include <QMenu>

namespace {

// ---- The history of a panel: back, forward and the menu's items ----

class DirHistoryTable : public ::testing::Test {
  protected:
    // Panels is global, so it is reset before and after each test to keep one history from leaking
    // into the next.
    void SetUp() override { ResetPanels(); }
    void TearDown() override { ResetPanels(); }
    static void Fill(std::initializer_list<const char *> places) {
        DirHistory &h = Panels[0].history;
        h = DirHistory{};
        for (const char *p : places)
            h.entries[size_t(h.count++)] = p;
        // The position is the slot after the current entry: three places give 3, which makes entry
        // 2 the current one.
        h.position = h.count;
    }
};

TEST_F(DirHistoryTable, BackAndForwardStepThroughTheEntries) {
    struct Step {
        char op; // b back, f forward, v visit a new place
        bool moved;
        const char *text;
        int current;
    };
    Fill({"c:\\a\\", "c:\\b\\", "c:\\c\\"});
    // The steps run in order on one history, so each row depends on those before it.
    const Step steps[] = {
        {'f', false, "", 2}, // at the newest entry: no forward
        {'b', true, "c:\\b\\", 1}, {'b', true, "c:\\a\\", 0},
        {'b', false, "", 0}, // at the oldest: no back
        {'f', true, "c:\\b\\", 1}, {'f', true, "c:\\c\\", 2},
        {'f', false, "", 2},       {'b', true, "c:\\b\\", 1},
        {'v', true, "c:\\d\\", 2}, // a new place drops the entries after the current one
        {'f', false, "", 2},       {'b', true, "c:\\b\\", 1},
    };
    for (const Step &s : steps) {
        std::string text = s.text;
        // A visit needs no history call, since its text is already the new place; noting it below
        // is what changes the table. Noting a place reached by going back must leave the newer
        // entries alone, or the later steps forward would find nothing.
        const bool moved = s.op == 'v'   ? true
                           : s.op == 'b' ? DirHistoryBack(0, text)
                                         : DirHistoryForward(0, text);
        EXPECT_EQ(moved, s.moved) << s.op << " " << s.text;
        // The panel arrives there and notes it, as a reread does.
        if (moved)
            AddDirHistory(0, text, 0);
        if (s.moved)
            EXPECT_EQ(text, s.text);
        // The visit starts from entry 1 of a, b, c and overwrites c, giving a, b, d with entry 2
        // current. That is why forward then fails and back returns b.
        EXPECT_EQ(GetDirHistoryPos(0), s.current) << s.op << " " << s.text;
    }
}

TEST_F(DirHistoryTable, MenuListsOldestFirstOnceEachAndChecksTheCurrentEntry) {
    struct Case {
        std::vector<const char *> places;
        int position; // slot after the current entry
        std::vector<std::string> texts;
        // These are slots in the history, not rows of the menu; the two differ once a repeated
        // entry has been left out.
        std::vector<int> indexes;
        int checked; // index into texts
    };
    const Case cases[] = {
        {{"c:\\a\\", "c:\\b\\", "c:\\c\\"}, 3, {"c:\\a\\", "c:\\b\\", "c:\\c\\"}, {0, 1, 2}, 2},
        // after going back the newer entries stay in the menu
        {{"c:\\a\\", "c:\\b\\", "c:\\c\\"}, 1, {"c:\\a\\", "c:\\b\\", "c:\\c\\"}, {0, 1, 2}, 0},
        // equal entries (without regard to case) stand once, at their newest place
        {{"c:\\a\\", "c:\\B\\", "C:\\A\\"}, 3, {"c:\\B\\", "C:\\A\\"}, {1, 2}, 1},
        // the current entry's text was inserted from a newer place: that one is checked
        {{"c:\\a\\", "c:\\b\\", "c:\\a\\"}, 1, {"c:\\b\\", "c:\\a\\"}, {1, 2}, 1},
        {{}, 0, {}, {}, -1},
    };
    for (const Case &c : cases) {
        DirHistory &h = Panels[0].history;
        h = DirHistory{};
        for (const char *p : c.places)
            h.entries[size_t(h.count++)] = p;
        h.position = c.position;
        const std::vector<HistoryMenuItem> items = DirHistoryMenuItems(0);
        std::vector<std::string> texts;
        std::vector<int> indexes;
        // Stays -1 if no item is checked, as for the empty history.
        int checked = -1;
        for (size_t i = 0; i < items.size(); ++i) {
            texts.push_back(items[i].text);
            indexes.push_back(items[i].index);
            if (items[i].checked)
                checked = int(i);
        }
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(indexes, c.indexes);
        // In the case a, b, a with position 1 the current slot is 0, which the menu omits; its
        // text stands at slot 2, so row 1 carries the check.
        EXPECT_EQ(checked, c.checked);
    }
}

TEST_F(DirHistoryTable, MenuHoldsAtMost26Entries) {
    DirHistory &h = Panels[0].history;
    for (int i = 0; i < 40; ++i)
        h.entries[size_t(i)] = "c:\\d" + std::to_string(i) + "\\";
    h.count = h.position = 40;
    const std::vector<HistoryMenuItem> items = DirHistoryMenuItems(0);
    ASSERT_EQ(items.size(), 26u);
    // The newest 26 of the 40 are kept, so the first index is 40 - 26 = 14.
    EXPECT_EQ(items.front().index, 14);
    EXPECT_EQ(items.back().index, 39);
    EXPECT_TRUE(items.back().checked);
}

TEST(HotlistText, PlacesTitlesAndAmpersands) {
    struct Case {
        const char *cmd;
        bool cutMask;
        const char *place;
    };
    // A place gets the closing separator of its own kind, a backslash or a slash, while an empty
    // one stays empty. The last part is dropped only if the flag is set and it holds a wildcard;
    // c:\data keeps its last part.
    const Case cases[] = {
        {"cd c:\\data", false, "c:\\data\\"},
        {"cd c:\\data\\", false, "c:\\data\\"},
        {"cd c:\\data\\*.txt", true, "c:\\data\\"},
        {"cd c:\\data\\*.txt", false, "c:\\data\\*.txt\\"},
        {"cd c:\\da?a", true, "c:\\"},
        {"cd ftp://host/pub", true, "ftp://host/pub/"},
        {"cd ", true, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HotlistCommandPlace(c.cmd, c.cutMask), c.place) << c.cmd;
    EXPECT_EQ(ProposedHotlistTitle("c:\\data\\work\\"), "work");
    // A root has no last folder to name it after, so the whole path is proposed.
    EXPECT_EQ(ProposedHotlistTitle("c:\\"), "c:\\");
    EXPECT_EQ(ProposedHotlistTitle("ftp://user@host/pub/"), "pub");
    // Qt menus take a single ampersand as the mark of a shortcut letter, so each one is doubled to
    // be shown, and two become four.
    EXPECT_EQ(DoubleAmpersands("c:\\A&B\\&&"), "c:\\A&&B\\&&&&");
}

// ---- The menus in the real window ----

class HotlistMenu : public MainWindowTest {
  protected:
    // Opens the menu of `command` and, once it shows, notes its items and
    // presses `keys` in it.
    std::vector<std::string> Menu(int command, std::vector<Qt::Key> keys) {
        return AnswerPopup([&] { window_->ExecuteCommand(command, 0); }, keys);
    }
    // [DirMenu] comes last so that the lines passed in fall under it. The left panel's path is set
    // to leftProg_, which makes an entry for that folder the one of the current directory.
    void Write(const std::string &dirMenu) {
        WriteConfig("QORVAN.INI", "[left]\r\npath=" + leftProg_ + "\r\n[right]\r\npath=" +
                                      rightProg_ + "\r\n[DirMenu]\r\n" + dirMenu);
    }
};

TEST_F(HotlistMenu, AddAndRemoveTheCurrentDirectoryThroughTheMenu) {
    ShowLeft();
    const std::string here = leftProg_ + "\\";
    // An empty list offers to add the current directory.
    QueueDialogAnswer(IDOK, "Left & right");
    // The title's answer is queued beforehand because the dialog comes up while the menu command
    // is still running. The items returned are those the menu showed before the key took effect,
    // so the new entry is not among them.
    EXPECT_EQ(Menu(cm_DirectoryHotlist, {Qt::Key_A}),
              (std::vector<std::string>{"&Add current dir", "&Configure..."}));
    EXPECT_EQ(Crudini("DirMenu", "menu1"), "Left & right");
    EXPECT_EQ(Crudini("DirMenu", "cmd1"), "cd " + here);
    // Now it is there: checked, and the menu offers to remove it.
    EXPECT_EQ(
        Menu(cm_DirectoryHotlist, {Qt::Key_R}),
        (std::vector<std::string>{"[x] Left & right", "", "&Remove current dir", "&Configure..."}));
    EXPECT_EQ(Crudini("DirMenu", "menu1"), "");
    EXPECT_EQ(Crudini("DirMenu", "cmd1"), "");
}

TEST_F(HotlistMenu, RemovingAnEntryMovesEveryKeyOfTheLaterOnesDown) {
    // The command of entry 2 has no closing backslash and still has to count as the current
    // directory, or there would be no remove item for R to choose.
    Write("menu1=First\r\ncmd1=cd c:\\first\r\n"
          "menu2=Here\r\ncmd2=cd " +
          leftProg_ +
          "\r\nparam2=p2\r\npath2=c:\\other2\r\n"
          "menu3=Third\r\ncmd3=cd c:\\third\r\npath3=c:\\other3\r\n"
          "menu4=Fourth\r\ncmd4=cd c:\\fourth\r\nparam4=p4\r\n");
    ShowLeft();
    Menu(cm_DirectoryHotlist, {Qt::Key_R});
    // Entries 3 and 4 become 2 and 3 with all four keys. The third had no param, so p2 must
    // disappear from param2 and not stay with the wrong entry; likewise path3 must be emptied
    // after c:\other3 moves to path2.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"menu1", "First"},  {"cmd1", "cd c:\\first"},
        {"param1", ""},      {"path1", ""},
        {"menu2", "Third"},  {"cmd2", "cd c:\\third"},
        {"param2", ""},      {"path2", "c:\\other3"},
        {"menu3", "Fourth"}, {"cmd3", "cd c:\\fourth"},
        {"param3", "p4"},    {"path3", ""},
        {"menu4", ""},       {"cmd4", ""},
        {"param4", ""},      {"path4", ""},
    };
    for (const auto &[key, value] : expected)
        EXPECT_EQ(Crudini("DirMenu", key), value) << key;
}

TEST_F(HotlistMenu, SubmenusSeparatorsAndAMaskedEntryOfTheCurrentDirectory) {
    Write("menu1=-Group\r\nmenu2=Inside\r\ncmd2=cd c:\\x\r\nmenu3=--\r\nmenu4=-\r\n"
          "menu5=Masked\r\ncmd5=cd " +
          leftProg_ + "\\*.txt\r\nmenu6=After\r\ncmd6=cd c:\\y\r\n");
    ShowLeft();
    // "-Group" opens a submenu that "--" closes, so Inside is missing from the top level, and the
    // single "-" is the first separator. Masked is checked although its command ends in a mask.
    EXPECT_EQ(Menu(cm_DirectoryHotlist, {Qt::Key_Escape}),
              (std::vector<std::string>{"Group", "", "[x] Masked", "After", "",
                                        "&Remove current dir", "&Configure..."}));
}

TEST_F(HotlistMenu, HistoryMenuShowsAmpersandsAndGoesToTheChosenEntry) {
    namespace fs = std::filesystem;
    fs::create_directories(leftDir_ / "a&b");
    ShowLeft();
    const std::string amp = leftProg_ + "\\a&b";
    ShowPanelPath(LeftSide, amp, 0, false);
    // The panel may still be reading when the call returns, so the test waits for the path, which
    // then has a closing backslash, before opening the history.
    ASSERT_TRUE(QTest::qWaitFor([&] { return GetPanelRawPath(LeftSide) == amp + "\\"; }, 30000))
        << GetPanelRawPath(LeftSide);
    // The first Up goes to the last item, the current folder, and the second to the one before it,
    // which Return opens.
    const std::vector<std::string> items =
        Menu(cm_DirectoryHistory, {Qt::Key_Up, Qt::Key_Up, Qt::Key_Return});
    // Guards the size() - 2 below, which would wrap around for a shorter list.
    ASSERT_GE(items.size(), 2u);
    // The entries read as Linux paths.
    EXPECT_EQ(items.back(), "[x] " + DoubleAmpersands((leftDir_ / "a&b").string() + "/"));
    EXPECT_EQ(items[items.size() - 2], leftDir_.string() + "/");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return GetPanelRawPath(LeftSide) == leftProg_ + "\\"; }, 30000))
        << GetPanelRawPath(LeftSide);
}

} // namespace
