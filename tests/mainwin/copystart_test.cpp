// F5 and F6 in the main window (offscreen): the key reaches the copy and
// move buttons, the copy/move dialog proposes the other panel, the engine
// runs with the real progress window and both panels are reread; the
// overwrite question, Cancel, the commands that are not built yet, a user
// shortcut that replaces F5, and the tree cache that a copied folder reaches.
#include "windowfixture.h"

#include "shared/widgets/testutil.h"

#include "fileops/opshelpers.h"
#include "mainwin/cmdnames.h"
#include "mainwin/cmdnumbers.h"
#include "mainwin/commands/copystart.h"
#include "panel/treecache.h"
#include "shared/call32.h"
#include "shared/startenv.h"
#include "shared/widgets/filedlgs.h"
#include "shared/widgets/inedit.h"
#include "testutil/sandbox.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>

#include <sys/stat.h>

namespace {

class CopyKeys : public MainWindowTest {
  protected:
    void TearDown() override {
        ClearDialogAnswers();
        ClearShortcuts();
        FileOpsHooksRef() = FileOpsHooks{};
        MainWindowTest::TearDown();
    }

    // The dialog with an input field that shows, or null.
    static QDialog *VisibleInputDialog() {
        QDialog *d = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *dlg = qobject_cast<QDialog *>(top);
                dlg && dlg->isVisible() && !dlg->findChildren<QLineEdit *>().isEmpty())
                d = dlg;
        return d;
    }

    // Answers the next copy/move dialog: remembers the proposed target,
    // types `target` when given, then OK or Cancel.
    void AnswerCopyDialog(bool ok, const QString &target = {}) {
        qvtest_waits::WhenFound<QDialog>([] { return VisibleInputDialog(); },
                                         [=, this](QDialog *d) {
                                             ++dialogsShown_;
                                             for (QLineEdit *e : d->findChildren<QLineEdit *>())
                                                 if (e->text().contains(QLatin1Char('/'))) {
                                                     proposed_ = e->text().toStdString();
                                                     if (!target.isEmpty())
                                                         e->setText(target);
                                                 }
                                             if (ok)
                                                 d->accept();
                                             else
                                                 d->reject();
                                         });
    }

    // Answers the next one-line input with `text` and OK.
    void AnswerInputLine(const QString &text) {
        qvtest_waits::WhenFound<QDialog>([] { return VisibleInputDialog(); },
                                         [=, this](QDialog *d) {
                                             ++dialogsShown_;
                                             d->findChildren<QLineEdit *>().front()->setText(text);
                                             d->accept();
                                         });
    }

    // Puts the caret of the left panel on `name` and makes it the source.
    void CaretOn(TQORVANMAIN &w, const std::string &name) {
        w.ActivatePanel(LeftSide);
        const std::vector<std::string> names = Names(LeftSide);
        const auto it = std::find(names.begin(), names.end(), name);
        ASSERT_NE(it, names.end()) << name;
        SetPanelCaret(LeftSide, int(it - names.begin()));
        w.SyncPanel(LeftSide);
    }

    bool Shows(int side, const std::string &name) {
        const std::vector<std::string> names = Names(side);
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    static ino_t Inode(const std::filesystem::path &p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
    }

    std::string proposed_;
    int dialogsShown_ = 0;
};

TEST_F(CopyKeys, F5CopiesTheCaretEntryAndRereadsBothPanels) {
    TQORVANMAIN &w = Show();
    CaretOn(w, "a.txt");
    AnswerCopyDialog(true);
    QTest::keyClick(w.P[LeftSide].list, Qt::Key_F5);
    EXPECT_EQ(dialogsShown_, 1);
    EXPECT_EQ(proposed_, (rightDir_ / "a.txt").string()); // as the user reads it
    EXPECT_EQ(qvtest::Shell("cmp '" + (leftDir_ / "a.txt").string() + "' '" +
                            (rightDir_ / "a.txt").string() + "' && echo same"),
              "same");
    // The engine's refresh reached the target panel; the temporary
    // selection is gone and the window works again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Shows(RightSide, "a.txt"); }, 30000));
    EXPECT_TRUE(Shows(LeftSide, "a.txt"));
    EXPECT_EQ(GetPanelSelCount(LeftSide), 0);
    EXPECT_EQ(TemporaryCaretSelection, -1);
    EXPECT_TRUE(w.isEnabled());
    EXPECT_EQ(OperationWindow, HWND(0));
    EXPECT_TRUE(dialogs_.asked.empty());
}

TEST_F(CopyKeys, F6MovesWithinOneFileSystemKeepingTheInode) {
    TQORVANMAIN &w = Show();
    const ino_t before = Inode(leftDir_ / "b.bin");
    CaretOn(w, "b.bin");
    AnswerCopyDialog(true);
    QTest::keyClick(w.P[LeftSide].list, Qt::Key_F6);
    EXPECT_EQ(proposed_, (rightDir_ / "b.bin").string());
    EXPECT_FALSE(std::filesystem::exists(leftDir_ / "b.bin"));
    EXPECT_EQ(Inode(rightDir_ / "b.bin"), before);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Shows(RightSide, "b.bin"); }, 30000));
    EXPECT_FALSE(Shows(LeftSide, "b.bin"));
}

TEST_F(CopyKeys, SelectedEntriesAndATypedTarget) {
    TQORVANMAIN &w = Show();
    w.ActivatePanel(LeftSide);
    const std::vector<std::string> names = Names(LeftSide);
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == "a.txt" || names[i] == "sub")
            SelectPanelItem(LeftSide, true, int(i));
    std::filesystem::create_directories(root_ / "data" / "other");
    std::ofstream(leftDir_ / "sub" / "inner.txt") << "inner";
    // Several entries: the target ends with "*.*"; the user types another folder.
    AnswerCopyDialog(true,
                     QString::fromStdString(LinuxToProgram((root_ / "data" / "other").string())));
    w.ExecuteCommand(905, 0);
    EXPECT_EQ(proposed_, (rightDir_ / "*.*").string());
    EXPECT_EQ(qvtest::Shell("diff -r '" + (leftDir_ / "sub").string() + "' '" +
                            (root_ / "data" / "other" / "sub").string() + "' && echo same"),
              "same");
    EXPECT_TRUE(std::filesystem::exists(root_ / "data" / "other" / "a.txt"));
    EXPECT_FALSE(std::filesystem::exists(rightDir_ / "a.txt"));
    EXPECT_EQ(GetPanelSelCount(LeftSide), 0);
}

TEST_F(CopyKeys, ExistingTargetAsksAndSkipKeepsIt) {
    std::ofstream(leftDir_ / "c.doc") << "new content";
    TQORVANMAIN &w = Show();
    struct Case {
        int answer;
        const char *expected;
    } cases[] = {{103, "c"}, {101, "new content"}}; // skip, overwrite
    for (const Case &c : cases) {
        CaretOn(w, "c.doc");
        dialogs_.asked.clear();
        ClearDialogAnswers();
        QueueDialogAnswer(c.answer);
        AnswerCopyDialog(true);
        w.ExecuteCommand(905, 0);
        ASSERT_EQ(dialogs_.asked.size(), 0u) << "the queued answer serves the question";
        EXPECT_EQ(qvtest::ReadFile((rightDir_ / "c.doc").string()), c.expected) << c.answer;
        EXPECT_EQ(qvtest::ReadFile((leftDir_ / "c.doc").string()), "new content");
    }
}

TEST_F(CopyKeys, CancelInTheDialogChangesNothing) {
    TQORVANMAIN &w = Show();
    CaretOn(w, "a.txt");
    AnswerCopyDialog(false);
    w.ExecuteCommand(906, 0);
    EXPECT_EQ(dialogsShown_, 1);
    EXPECT_TRUE(std::filesystem::exists(leftDir_ / "a.txt"));
    EXPECT_FALSE(std::filesystem::exists(rightDir_ / "a.txt"));
    EXPECT_EQ(GetPanelSelCount(LeftSide), 0);
    EXPECT_EQ(TemporaryCaretSelection, -1);
}

TEST_F(CopyKeys, NothingToWorkOnSaysSo) {
    TQORVANMAIN &w = Show();
    CaretOn(w, "..");
    w.ExecuteCommand(905, 0);
    EXPECT_EQ(dialogsShown_, 0);
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0].text, "No files selected!");
}

TEST_F(CopyKeys, ShiftF6OnOneEntryRenamesInPlace) {
    // The system as the program presents it at start: the new shell.
    const bool savedShell = IsNewShell;
    IsNewShell = true;
    TQORVANMAIN &w = Show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    CaretOn(w, "a.txt");
    for (int command : {0, int(cm_RenameOnly)}) {
        dialogs_.asked.clear();
        if (command == 0)
            RenameMoveButtonCommand(w, 4);
        else
            w.ExecuteCommand(command, 0);
        EXPECT_TRUE(dialogs_.asked.empty()) << command;
        ASSERT_NE(w.InPlaceEdit, nullptr);
        EXPECT_TRUE(w.InPlaceEdit->isVisible()) << command;
        EXPECT_EQ(w.InPlaceEdit->text(), "a.txt");
        QTest::keyClick(w.InPlaceEdit, Qt::Key_Escape);
        EXPECT_FALSE(w.InPlaceEdit->isVisible());
    }
    EXPECT_EQ(dialogsShown_, 0);
    EXPECT_FALSE(std::filesystem::exists(rightDir_ / "a.txt"));
    IsNewShell = savedShell;
}

TEST_F(CopyKeys, UserShortcutReplacesF5) {
    WriteConfig("QORVAN.INI", "[left]\r\npath=" + leftProg_ + "\r\n[right]\r\npath=" + rightProg_ +
                                  "\r\n[Shortcuts]\r\nF5=4711\r\n");
    TQORVANMAIN &w = Show();
    CaretOn(w, "a.txt");
    QTest::keyClick(w.P[LeftSide].list, Qt::Key_F5);
    // Posted as UM_COMMAND: it runs once the event loop turns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialogs_.asked.empty(); }, 30000));
    EXPECT_EQ(dialogs_.asked[0].text, "Function not implemented!");
    EXPECT_EQ(dialogsShown_, 0);
    EXPECT_FALSE(std::filesystem::exists(rightDir_ / "a.txt"));
}

TEST_F(CopyKeys, CopiedFolderReachesTheTreeCache) {
    TQORVANMAIN &w = Show();
    const std::string root = "c:\\";
    WriteTreeCache(root, std::vector<std::string>{"tmp"});
    CaretOn(w, "sub");
    AnswerCopyDialog(true);
    w.ExecuteCommand(905, 0);
    ASSERT_TRUE(std::filesystem::is_directory(rightDir_ / "sub"));
    std::vector<std::string> names;
    ASSERT_TRUE(ReadTreeCacheNames(root, names));
    std::string rel = rightProg_.substr(3) + "\\sub";
    EXPECT_NE(std::find(names.begin(), names.end(), rel), names.end()) << rel;
}

TEST_F(CopyKeys, EscStopsTheSizeCountButNotTheCopy) {
    // A folder of many files: the count before the copy takes a while.
    const std::filesystem::path big = leftDir_ / "big";
    for (int d = 0; d < 20; ++d) {
        std::filesystem::create_directories(big / std::to_string(d));
        for (int f = 0; f < 60; ++f)
            std::ofstream(big / std::to_string(d) / ("f" + std::to_string(f))) << "0123456789";
    }
    for (bool esc : {false, true}) {
        std::filesystem::remove_all(rightDir_ / "big");
        TQORVANMAIN &w = Show();
        CaretOn(w, "big");
        AnswerCopyDialog(true);
        // Esc once the dialog is answered and before the progress window
        // opens; the window's layout tells whether the totals were counted.
        bool pressed = false;
        int layout = -1;
        auto *timer = new QTimer(window_.get());
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, [&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *p = dynamic_cast<TDLG2FILEACTIONMIN *>(top); p && !p->Closed)
                    layout = p->WindowType;
            // The hourglass: the run has begun.
            if (esc && !pressed && dialogsShown_ == 1 && layout < 0 &&
                QApplication::activeModalWidget() == nullptr &&
                QApplication::overrideCursor() != nullptr) {
                pressed = true;
                QTest::keyClick(w.P[LeftSide].list, Qt::Key_Escape);
            }
        });
        timer->start();
        w.ExecuteCommand(905, 0);
        timer->stop();
        EXPECT_EQ(pressed, esc);
        EXPECT_EQ(layout, esc ? 1 : 2) << esc;
        // Either way every file arrived.
        EXPECT_EQ(qvtest::Shell("diff -r '" + big.string() + "' '" + (rightDir_ / "big").string() +
                                "' && echo same"),
                  "same")
            << esc;
        EXPECT_TRUE(w.isEnabled());
        window_.reset();
        // The next window lists afresh (a kept list would keep the counted size).
        ResetPanels();
        dialogsShown_ = 0;
    }
}

// F7 with a path of two levels makes both; the caret lands on the folder
// the panel shows, and the selection of the panel stays as it was.
TEST_F(CopyKeys, F7MakesThePathAndPutsTheCaretOnIt) {
    TQORVANMAIN &w = Show();
    CaretOn(w, "a.txt");
    SelectPanelItem(LeftSide, true, GetPanelCaret(LeftSide));
    AnswerInputLine("new folder\\inner");
    QTest::keyClick(w.P[LeftSide].list, Qt::Key_F7);
    EXPECT_EQ(dialogsShown_, 1);
    EXPECT_TRUE(std::filesystem::is_directory(leftDir_ / "new folder" / "inner"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Shows(LeftSide, "new folder"); }, 30000));
    ASSERT_GE(GetPanelCaret(LeftSide), 0);
    EXPECT_EQ(Names(LeftSide)[size_t(GetPanelCaret(LeftSide))], "new folder");
    EXPECT_EQ(GetPanelSelCount(LeftSide), 1);
    EXPECT_TRUE(dialogs_.asked.empty());
}

// F8 sends the caret file to the Trash (the test's own), Shift+F8 deletes a
// folder for good; both panels' lists follow.
TEST_F(CopyKeys, F8ToTheTrashShiftF8ForGood) {
    qvtest::SavedEnv env;
    env.Clear(std::vector<const char *>{"XDG_DATA_HOME"});
    ::setenv("XDG_DATA_HOME", (root_ / "xdg").string().c_str(), 1);
    TQORVANMAIN &w = Show();
    CaretOn(w, "a.txt");
    QueueDialogAnswer(IDYES);
    QTest::keyClick(w.P[LeftSide].list, Qt::Key_F8);
    EXPECT_FALSE(std::filesystem::exists(leftDir_ / "a.txt"));
    EXPECT_EQ(qvtest::ReadFile((root_ / "xdg" / "Trash" / "files" / "a.txt").string()), "hello");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Shows(LeftSide, "a.txt"); }, 30000));

    std::ofstream(leftDir_ / "sub" / "inner") << "i";
    CaretOn(w, "sub");
    QueueDialogAnswer(IDYES);
    QueueDialogAnswer(101); // delete the folder with its content
    QTest::keyClick(w.P[LeftSide].list, Qt::Key_F8, Qt::ShiftModifier);
    EXPECT_FALSE(std::filesystem::exists(leftDir_ / "sub"));
    EXPECT_FALSE(std::filesystem::exists(root_ / "xdg" / "Trash" / "files" / "sub"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Shows(LeftSide, "sub"); }, 30000));
    EXPECT_TRUE(w.isEnabled());
    EXPECT_EQ(OperationWindow, HWND(0));
    // The hourglass of a run over a folder is gone with the run.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    env.Restore();
}

} // namespace

namespace {

// The keys of a desktop entry file, in order ("" when it cannot be read).
std::vector<std::string> EntryKeys(const std::filesystem::path &file) {
    std::vector<std::string> keys;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '[')
            keys.push_back(line.substr(0, line.find('=')));
    return keys;
}

TEST_F(CopyKeys, CtrlF5AndTheShortcutCommandWriteValidDesktopEntries) {
    InitCall32(); // the shortcut library is reached through the bridge
    const bool savedShell = IsNewShell;
    IsNewShell = true;
    std::ofstream(leftDir_ / "odd\nname.txt") << "x";
    TQORVANMAIN &w = Show();
    struct Case {
        const char *name;
        bool byButton; // Ctrl with the copy button, else command 1004
    } cases[] = {{"a.txt", true}, {"odd\nname.txt", false}, {"sub", true}};
    for (const Case &c : cases) {
        CaretOn(w, c.name);
        AnswerCopyDialog(true);
        if (c.byButton)
            CopyButtonCommand(w, 1);
        else
            w.ExecuteCommand(1004, 0);
        const std::filesystem::path link = rightDir_ / (std::string(c.name) + ".desktop");
        ASSERT_TRUE(std::filesystem::exists(link)) << c.name;
        // A folder is proposed as the target folder with "*.*".
        EXPECT_EQ(proposed_,
                  c.name == std::string("sub") ? (rightDir_ / "*.*").string() : link.string())
            << c.name;
        int status = 0;
        const std::string out =
            qvtest::Shell("desktop-file-validate '" + link.string() + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(EntryKeys(link), (std::vector<std::string>{"Type", "Name", "URL", "Comment"}))
            << c.name;
    }
    // No staging leftovers in the target folder.
    for (const auto &e : std::filesystem::directory_iterator(rightDir_))
        EXPECT_NE(e.path().filename().string().rfind(".qv~", 0), 0u) << e.path();
    IsNewShell = savedShell;
}

TEST_F(CopyKeys, AnExistingShortcutIsReplacedOnlyWhenTheUserSaysSo) {
    InitCall32(); // the shortcut library is reached through the bridge
    const bool savedShell = IsNewShell;
    IsNewShell = true;
    const std::filesystem::path link = rightDir_ / "a.txt.desktop";
    std::ofstream(link) << "mine";
    TQORVANMAIN &w = Show();
    CaretOn(w, "a.txt");
    // Skip (103) keeps it, Overwrite (101) replaces it.
    QueueDialogAnswer(103);
    AnswerCopyDialog(true);
    CopyButtonCommand(w, 1);
    EXPECT_EQ(qvtest::ReadFile(link.string()), "mine");
    QueueDialogAnswer(101);
    AnswerCopyDialog(true);
    CopyButtonCommand(w, 1);
    EXPECT_NE(qvtest::ReadFile(link.string()).find("Type=Link"), std::string::npos);
    IsNewShell = savedShell;
    ClearDialogAnswers();
}

} // namespace
