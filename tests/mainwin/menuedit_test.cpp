// Start -> Change Start Menu and the directory menu editor: entries made,
// moved and removed in the real dialog are what the settings file holds
// (read back with crudini), and the Start menu shows them at once.
#include "windowfixture.h"

#include "mainwin/cmdnumbers.h"
#include "shared/widgets/testutil.h"

#include "mainwin/editors/editors.h"
#include "mainwin/editors/menuedit.h"
#include "shared/widgets/stdtreed.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>

namespace fs = std::filesystem;

namespace {

class MenuEditTest : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        fs::copy_file(QV_SOURCE_DIR "/data/qorvan.inc", root_ / "config" / "qorvan.inc");
        InstallEditorHooks();
    }
    void TearDown() override {
        RemoveEditorHooks(); // other tests expect the stand-ins
        MainWindowTest::TearDown();
    }
    // Answers the title question (the real input line) with `title`.
    void AnswerTitle(const std::string &title) {
        WhenShown<TSTDTREEDLG>([title](TSTDTREEDLG *d) {
            d->InputLine->setText(QString::fromStdString(title));
            QTest::keyClick(d->InputLine, Qt::Key_Return);
        });
    }
    std::vector<std::string> Titles(TUSERMENUCHANGE *d) {
        std::vector<std::string> out;
        for (const MenuEntry &e : d->Entries())
            out.push_back(e.title);
        return out;
    }
    QMenu *StartMenu(TQORVANMAIN &w) {
        for (QAction *a : w.menuBar()->actions())
            if (a->menu() && a->text() == "&Start")
                return a->menu();
        return nullptr;
    }
};

TEST_F(MenuEditTest, ASubmenuWithAnEntryIsWrittenAndShownInTheStartMenu) {
    TQORVANMAIN &w = Show();
    bool shown = false;
    WhenShown<TUSERMENUCHANGE>([&](TUSERMENUCHANGE *d) {
        shown = true;
        EXPECT_EQ(d->windowTitle(), "Change start menu");
        EXPECT_TRUE(d->Entries().empty());
        AnswerTitle("Tools");
        QTest::mouseClick(d->id_addsubmenu, Qt::LeftButton);
        EXPECT_EQ(Titles(d), (std::vector<std::string>{"-Tools", "--"}));
        // With -Tools selected a new item goes inside it, drawn indented.
        AnswerTitle("Mark it");
        QTest::mouseClick(d->id_addmenu, Qt::LeftButton);
        EXPECT_EQ(Titles(d), (std::vector<std::string>{"-Tools", "Mark it", "--"}));
        EXPECT_EQ(MenuIndent(d->Entries(), 1), 1);
        EXPECT_EQ(MenuIndent(d->Entries(), 2), 0);
        QTest::keyClicks(d->id_cmdline->lineEdit(), "\"/usr/bin/touch\"");
        QTest::keyClicks(d->id_params, QString::fromStdString((root_ / "mark").string()));
        d->id_ShortCutCombo->setFocus();
        d->id_ShortCutCombo->setCurrentIndex(5);
        QTest::mouseClick(d->id_assymbol, Qt::LeftButton);
        // A header has no command of its own.
        d->id_menupoints->setCurrentRow(0);
        EXPECT_FALSE(d->id_cmdline->isEnabled());
        d->id_menupoints->setCurrentRow(1);
        EXPECT_TRUE(d->id_cmdline->isEnabled());
        EXPECT_EQ(d->id_ShortCutCombo->currentText(), "CTRL+ALT+F5");
        QTest::mouseClick(d->Ok, Qt::LeftButton);
    });
    w.ExecuteCommand(cm_EditStartMenu, 0);
    ASSERT_TRUE(shown);
    EXPECT_EQ(Crudini("user", "menu1"), "-Tools");
    EXPECT_EQ(Crudini("user", "menu2"), "Mark it");
    // A command that begins with a quote keeps its quotes through the file.
    EXPECT_EQ(Crudini("user", "cmd2"), "\"\"/usr/bin/touch\"\"");
    EXPECT_EQ(ReadMenuEntries(Ini(), "user")[1].command, "\"/usr/bin/touch\"");
    EXPECT_EQ(Crudini("user", "param2"), (root_ / "mark").string());
    EXPECT_EQ(Crudini("user", "key2"), "5");
    EXPECT_EQ(Crudini("user", "iconic2"), "1");
    EXPECT_EQ(Crudini("user", "menu3"), "--");
    EXPECT_EQ(Crudini("user", "cmd1"), "");
    // The Start menu was built again: Tools holds the entry with its key.
    QMenu *start = StartMenu(w);
    ASSERT_NE(start, nullptr);
    QMenu *tools = nullptr;
    for (QAction *a : start->actions())
        if (a->menu() && a->text() == "Tools")
            tools = a->menu();
    ASSERT_NE(tools, nullptr);
    ASSERT_EQ(tools->actions().size(), 1);
    EXPECT_EQ(tools->actions()[0]->text(), "Mark it");
    EXPECT_EQ(tools->actions()[0]->shortcut(), QKeySequence("Ctrl+Alt+F5"));
}

TEST_F(MenuEditTest, DeletingMovingAndOneKeyPerEntry) {
    WriteConfig("QORVAN.INI", "[left]\r\npath=" + leftProg_ + "\r\n[right]\r\npath=" + rightProg_ +
                                  "\r\n[user]\r\nmenu1=First\r\ncmd1=cm_SrcFull\r\nkey1=5\r\n"
                                  "menu2=-Tools\r\nmenu3=Inner\r\ncmd3=cm_SrcBrief\r\nmenu4=--\r\n"
                                  "menu5=Last\r\ncmd5=cm_SrcTree\r\n");
    ShowLeft();
    TUSERMENUCHANGE d(nullptr, false);
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    d.FormShow();
    ASSERT_EQ(Titles(&d), (std::vector<std::string>{"First", "-Tools", "Inner", "--", "Last"}));
    // Ctrl+Alt+F5 given to Last: leaving the box takes it from First.
    d.id_menupoints->setCurrentRow(4);
    d.id_ShortCutCombo->setFocus();
    d.id_ShortCutCombo->setCurrentIndex(5);
    d.id_menupoints->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(d.Entries()[4].key, 5);
    EXPECT_EQ(d.Entries()[0].key, 0);
    // Shift+Up moves Last above "--", into Tools.
    d.id_menupoints->setCurrentRow(4);
    QTest::keyClick(d.id_menupoints, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(Titles(&d), (std::vector<std::string>{"First", "-Tools", "Inner", "Last", "--"}));
    EXPECT_EQ(MenuIndent(d.Entries(), 3), 1);
    // Deleting -Tools takes its "--" along; the items stay at the outer level.
    d.id_menupoints->setCurrentRow(1);
    QTest::mouseClick(d.id_deletemenu, Qt::LeftButton);
    EXPECT_EQ(Titles(&d), (std::vector<std::string>{"First", "Inner", "Last"}));
    EXPECT_EQ(MenuIndent(d.Entries(), 1), 0);
    QTest::mouseClick(d.Ok, Qt::LeftButton);
    EXPECT_EQ(Crudini("user", "menu2"), "Inner");
    EXPECT_EQ(Crudini("user", "menu3"), "Last");
    EXPECT_EQ(Crudini("user", "key3"), "5");
    EXPECT_EQ(Crudini("user", "key1"), "");
    EXPECT_EQ(Crudini("user", "menu4"), "");
    // The window's other sections are untouched.
    EXPECT_EQ(Crudini("left", "path"), leftProg_);
}

// Entries dragged with the mouse, and held below the list's bottom edge,
// where the list scrolls and the entry travels to the end.
TEST_F(MenuEditTest, EntriesMoveWhereTheMouseCarriesThem) {
    std::string ini = "[user]\r\n";
    for (int i = 1; i <= 40; ++i)
        ini += "menu" + std::to_string(i) + "=E" + std::to_string(i) + "\r\ncmd" +
               std::to_string(i) + "=cm_SrcFull\r\n";
    WriteConfig("QORVAN.INI", ini);
    ShowLeft();
    TUSERMENUCHANGE d(nullptr, false);
    d.resize(d.width(), 400);
    d.show();
    d.FormShow();
    QListWidget *list = d.id_menupoints;
    QWidget *view = list->viewport();
    const auto centre = [list](int i) { return list->visualItemRect(list->item(i)).center(); };
    DragWithLeftButton(view, centre(3), {centre(2), centre(1)});
    std::vector<std::string> titles = Titles(&d);
    EXPECT_EQ(std::vector<std::string>(titles.begin(), titles.begin() + 5),
              (std::vector<std::string>{"E1", "E4", "E2", "E3", "E5"}));
    EXPECT_EQ(list->currentRow(), 1);
    ASSERT_GT(list->verticalScrollBar()->maximum(), 0);
    const QPoint below(centre(0).x(), view->height() + 20);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, centre(0));
    QMouseEvent move(QEvent::MouseMove, QPointF(below), QPointF(view->mapToGlobal(below)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Titles(&d).back() == "E1"; }, 20000));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, below);
    EXPECT_EQ(list->currentRow(), 39);
    QTest::mouseClick(d.Ok, Qt::LeftButton);
    EXPECT_EQ(Crudini("user", "menu1"), "E4");
    EXPECT_EQ(Crudini("user", "menu40"), "E1");
    EXPECT_EQ(Crudini("user", "cmd40"), "cm_SrcFull");
}

// 199 entries: adding only beeps, and a 200th key is never read.
TEST_F(MenuEditTest, TheListHoldsAtMost199Entries) {
    std::string ini = "[user]\r\n";
    for (int i = 1; i <= 200; ++i)
        ini += "menu" + std::to_string(i) + "=E" + std::to_string(i) + "\r\n";
    WriteConfig("QORVAN.INI", ini);
    ASSERT_EQ(ReadMenuEntries(Ini(), "user").size(), 199u);
    TUSERMENUCHANGE d(nullptr, false);
    d.show();
    d.FormShow();
    QTest::mouseClick(d.id_addmenu, Qt::LeftButton); // no title question comes
    EXPECT_EQ(d.Entries().size(), 199u);
}

// The directory menu: its own caption and labels, no parameters or keys,
// and Enter in the target field confirms.
TEST_F(MenuEditTest, TheDirectoryMenuEditor) {
    TQORVANMAIN &w = ShowLeft();
    (void)w;
    TUSERMENUCHANGE d(nullptr, true);
    d.show();
    d.FormShow();
    EXPECT_EQ(d.windowTitle(), "Change directory menu");
    EXPECT_FALSE(d.id_params->isVisible());
    EXPECT_FALSE(d.id_ShortCutCombo->isVisible());
    EXPECT_FALSE(d.id_find1->isVisible());
    AnswerTitle("Sources");
    QTest::mouseClick(d.id_addmenu, Qt::LeftButton);
    QTest::keyClicks(d.id_cmdline->lineEdit(), "cd /usr/src");
    QTest::keyClick(d.id_cmdline->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(d.ModalResult(), mrOk);
    EXPECT_EQ(Crudini("DirMenu", "menu1"), "Sources");
    // The file keeps the program's form of the folder.
    EXPECT_EQ(Crudini("DirMenu", "cmd1"), "cd " + LinuxToProgram("/usr/src"));
}

// The fields show folders as Linux paths; what the user leaves alone keeps
// its stored bytes, and a folder typed in Linux form is stored in the
// program's form.
TEST_F(MenuEditTest, FoldersShowAsLinuxPathsAndAreStoredInTheProgramsForm) {
    const std::string rightQuoted = "\"" + rightProg_ + "\"";
    WriteConfig("QORVAN.INI",
                "[left]\r\npath=" + leftProg_ + "\r\n[right]\r\npath=" + rightProg_ +
                    "\r\n[DirMenu]\r\nmenu1=Left\r\ncmd1=cd " + leftProg_ +
                    "\\*.txt\r\nmenu2=Right\r\ncmd2=CD " + rightQuoted +
                    "\r\nmenu3=Old\r\ncmd3=cd c:\\nothere\r\npath3=" + leftProg_ +
                    "\r\n[user]\r\nmenu1=Run\r\ncmd1=cm_SrcFull\r\npath1=" + rightProg_ + "\r\n");
    ShowLeft();
    {
        TUSERMENUCHANGE d(nullptr, true);
        d.show();
        d.FormShow();
        d.id_menupoints->setCurrentRow(0);
        EXPECT_EQ(d.id_cmdline->currentText().toStdString(), "cd " + leftDir_.string() + "/*.txt");
        d.id_menupoints->setCurrentRow(1);
        EXPECT_EQ(d.id_cmdline->currentText().toStdString(), "CD \"" + rightDir_.string() + "\"");
        d.id_menupoints->setCurrentRow(2);
        EXPECT_EQ(d.id_userpath->text().toStdString(), leftDir_.string());
        // The user types a new folder over the old one, in Linux form.
        d.id_cmdline->lineEdit()->selectAll();
        QTest::keyClicks(d.id_cmdline->lineEdit(),
                         QString::fromStdString("cd " + rightDir_.string() + "/sub"));
        d.id_userpath->selectAll();
        QTest::keyClicks(d.id_userpath, QString::fromStdString(rightDir_.string()));
        for (int row = 0; row < 3; ++row) {
            d.id_menupoints->setCurrentRow(row);
            const std::string shown =
                d.id_cmdline->currentText().toStdString() + d.id_userpath->text().toStdString();
            EXPECT_EQ(shown.find(":\\"), std::string::npos) << shown;
        }
        QTest::mouseClick(d.Ok, Qt::LeftButton);
    }
    EXPECT_EQ(Crudini("DirMenu", "cmd1"), "cd " + leftProg_ + "\\*.txt");
    EXPECT_EQ(ReadMenuEntries(Ini(), "DirMenu")[1].command, "CD " + rightQuoted);
    EXPECT_EQ(Crudini("DirMenu", "cmd3"), "cd " + rightProg_ + "\\sub");
    EXPECT_EQ(Crudini("DirMenu", "path3"), rightProg_);
    // The Start menu editor's start path, shown and kept the same way.
    TUSERMENUCHANGE start(nullptr, false);
    start.show();
    start.FormShow();
    start.id_menupoints->setCurrentRow(0);
    EXPECT_EQ(start.id_userpath->text().toStdString(), rightDir_.string());
    QTest::mouseClick(start.Ok, Qt::LeftButton);
    EXPECT_EQ(Crudini("user", "path1"), rightProg_);
}

TEST(MenuKeys, Texts) {
    EXPECT_EQ(MenuKeyText(0), "");
    EXPECT_EQ(MenuKeyText(1), "CTRL+ALT+F1");
    EXPECT_EQ(MenuKeyText(12), "CTRL+ALT+F12");
    EXPECT_EQ(MenuKeyText(13), "CTRL+ALT+SHIFT+F1");
    EXPECT_EQ(MenuKeyText(24), "CTRL+ALT+SHIFT+F12");
    EXPECT_EQ(MenuKeyText(25), "");
}

} // namespace
