/*
 * Opens the file panel's context menu, by direct call and by holding the right mouse button, and
 * compares its item texts with lists built from the test's own file associations. The fixture
 * writes those associations before a test calls ShowLeft, Caret or SelectPanelItem picks the
 * entries, Menu opens the popup and collects its texts, and Commands supplies the fixed tail of
 * each expected list. An empty string in a list stands for an item without text, such as a
 * separator.
 */
#include "mainwin/menus/popupmenus.h"

#include "shared/startenv.h"

#include "popupanswer.h"
#include "windowfixture.h"

#include <QAction>
#include <QMenu>

namespace {

class ContextMenu : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        out_ = (root_ / "data" / "verb-ran").string();
        // Each verb covers one naming case: mark has a label and a command, nameonly an empty
        // label, novalue a command but no label. Given `sh -c "cp $0 <out_>" %1`, the shell takes
        // the word after the command string as $0, so running mark copies the entry to out_.
        // Neither path is quoted inside the command, so both must be free of spaces.
        WriteConfig(
            "associations.ini",
            "[.txt]\n@=txtfile\n[txtfile\\shell]\n@=\n"
            "[txtfile\\shell\\open]\n@=\n[txtfile\\shell\\print]\n@=\n"
            "[txtfile\\shell\\mark]\n@=Mark it\n"
            "[txtfile\\shell\\mark\\command]\n@=/bin/sh -c \"cp $0 " +
                out_ +
                "\" %1\n"
                "[txtfile\\shell\\nameonly]\n@=\n"
                "[txtfile\\shell\\novalue\\command]\n@=true\n"
                "[.bin]\n@=binfile\n[binfile\\shell\\open]\n@=\n[binfile\\shell\\PRINT]\n@=\n"
                "[directory\\shell\\explore]\n@=Explore here\n");
    }
    void Caret(const std::string &name) {
        // A name that is not listed leaves the caret where it was without failing; the mistake
        // then shows only in the menu's first item.
        tfilecollection &list = *Panels[LeftSide].collection;
        for (int i = 0; i < list.Count(); ++i)
            if (list.At(i)->GetNameText() == name)
                SetPanelCaret(LeftSide, i);
    }
    // Shows the menu, notes its items and presses `keys` in it.
    std::vector<std::string> Menu(std::vector<Qt::Key> keys) {
        QWidget *list = window_->P[LeftSide].list;
        // The point is the same for every entry, so the caret and the selection decide what the
        // menu is about. The keys must end with one that closes the menu, here Return or Escape.
        return AnswerPopup([&] { ShowFileContextMenu(*window_, list->mapToGlobal(QPoint(5, 5))); },
                           keys);
    }
    std::vector<std::string> Commands(bool directory, bool print) {
        std::vector<std::string> v;
        // `print` counts only for files: Commands(true, true) would still start at "&Copy...".
        if (!directory) {
            v = {"&View", "&Edit"};
            if (print)
                v.push_back("Prin&t");
            v.push_back("");
        }
        v.insert(v.end(), {"&Copy...", "Ren&ame...", "&Move..."});
        // Read at call time, so the expected list follows the flag's current value.
        if (IsNewShell)
            v.push_back("Create &Shortcut");
        v.insert(v.end(), {"&Delete", "", "&Properties"});
        return v;
    }
    std::string out_;
};

TEST_F(ContextMenu, FileShowsItsNameTheTypesActionsAndTheCommands) {
    ShowLeft();
    Caret("a.txt");
    // open and print add no lines of their own, nameonly appears under its key name, and novalue
    // is left out. The title is a stop for the keyboard too, hence two Downs to reach "Mark it".
    std::vector<std::string> expected = {"a.txt", "Mark it", "nameonly", ""};
    for (const std::string &c : Commands(false, true))
        expected.push_back(c);
    // Down to "Mark it" and Enter: the action runs on the entry.
    EXPECT_EQ(Menu({Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}), expected);
    // cp makes the file before it writes it: wait for the content.
    std::string content;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Reopened on each poll because the file may not exist yet; getline leaves the string
            // untouched on a stream that failed to open, so it is cleared first.
            std::ifstream in(out_);
            content.clear();
            std::getline(in, content);
            return content == "hello";
        },
        30000))
        << content;
    // The entry was selected only for the time of the menu.
    EXPECT_EQ(GetPanelSelCount(LeftSide), 0);
}

TEST_F(ContextMenu, TypeWithOnlyOpenAndPrintShowsNoActions) {
    ShowLeft();
    Caret("b.bin");
    // PRINT in capitals is still taken as the print verb: it gives "Prin&t" below and no action
    // line.
    std::vector<std::string> expected = {"b.bin", ""};
    for (const std::string &c : Commands(false, true))
        expected.push_back(c);
    EXPECT_EQ(Menu({Qt::Key_Escape}), expected);
}

TEST_F(ContextMenu, FolderInBracketsWithTheFolderActions) {
    ShowLeft();
    Caret("sub");
    std::vector<std::string> expected = {"[sub]", "Explore here", ""};
    for (const std::string &c : Commands(true, false))
        expected.push_back(c);
    EXPECT_EQ(Menu({Qt::Key_Escape}), expected);
}

TEST_F(ContextMenu, SeveralSelectedEntriesShowTheirNumber) {
    ShowLeft();
    Caret("b.bin");
    tfilecollection &list = *Panels[LeftSide].collection;
    // Only a.txt is selected here; the caret entry b.bin makes it two, and both stay selected
    // after the menu closes.
    for (int i = 0; i < list.Count(); ++i)
        if (list.At(i)->GetNameText() == "a.txt")
            SelectPanelItem(LeftSide, true, i);
    std::vector<std::string> expected = {"2 files", ""};
    for (const std::string &c : Commands(false, false))
        expected.push_back(c);
    EXPECT_EQ(Menu({Qt::Key_Escape}), expected);
    EXPECT_EQ(GetPanelSelCount(LeftSide), 2);
}

} // namespace

namespace {

// The right button held on an entry opens the menu; a short press only selects.
TEST_F(ContextMenu, HeldRightButtonOpensTheMenuAtTheEntry) {
    TQORVANMAIN &w = ShowLeft();
    tfilecollection &list = *Panels[LeftSide].collection;
    int row = -1;
    for (int i = 0; i < list.Count(); ++i)
        if (list.At(i)->GetNameText() == "a.txt")
            row = i;
    ASSERT_GE(row, 0);
    // visualRect gives viewport coordinates, so the mouse events go to the viewport and not to the
    // list.
    QWidget *viewport = w.P[LeftSide].list->viewport();
    const QPoint at =
        w.P[LeftSide].list->visualRect(w.P[LeftSide].list->model()->index(row, 0)).center();
    // A short press: selected, no menu.
    QTest::mousePress(viewport, Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(viewport, Qt::RightButton, Qt::NoModifier, at);
    // Leaves time for a menu that a pending hold timer might still open after the release.
    QTest::qWait(700);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(IsPanelItemSelected(LeftSide, row));
    // A second short press toggles the selection off, so the held press starts from an unselected
    // entry.
    QTest::mousePress(viewport, Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(viewport, Qt::RightButton, Qt::NoModifier, at);
    EXPECT_FALSE(IsPanelItemSelected(LeftSide, row));
    // Held: the menu opens for the entry under the mouse.
    std::string first;
    bool shown = false;
    // Set up before the press, so that it can still close a menu that runs its own event loop.
    EveryPass([&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (menu == nullptr)
            return false;
        shown = true;
        if (!menu->actions().isEmpty())
            first = menu->actions().front()->text().toStdString();
        menu->close();
        return true;
    });
    QTest::mousePress(viewport, Qt::RightButton, Qt::NoModifier, at);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown; }, 30000))
        << "no menu while the button was held";
    QTest::mouseRelease(viewport, Qt::RightButton, Qt::NoModifier, at);
    EXPECT_EQ(first, "a.txt");
}

} // namespace
