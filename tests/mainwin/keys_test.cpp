// The main window's keys through real key events on the shown window: the
// built-in key map wherever the focus is, selection with Shift, typed
// characters to the command line or the list search, the command line's word
// keys; the drive boxes chosen by mouse and keyboard; the flat view, the
// help commands and the drive command of the target panel.
#include "windowfixture.h"

#include "fileops/ui/multirenwin.h"
#include "mainwin/cmdnumbers.h"
#include "mainwin/editors/assocdlg.h"
#include "mainwin/editors/buttondlg.h"
#include "mainwin/editors/filetypedlg.h"
#include "mainwin/editors/menuedit.h"
#include "mainwin/mainsettings.h"
#include "mainwin/panels/fonts.h"
#include "platform/core/drives.h"
#include "platform/ui/appcursor.h"
#include "remote/connections.h"
#include "remote/ui/sessiondlgs.h"
#include "shared/barfile.h"
#include "shared/startenv.h"
#include "shared/widgets/testutil.h"
#include "viewer/ui/lister.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>

namespace {

class Keys : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        for (int i = 1; i <= 9; ++i)
            std::ofstream(leftDir_ / ("f" + std::to_string(i) + ".txt")) << i;
        std::ofstream(leftDir_ / "sub" / "inner.txt") << "x";
    }

    // Left panel (ShowLeft): .., sub, a.txt, b.bin, f1.txt ... f9.txt.
    // Characters typed one by one into whatever has the focus.
    void Type(const char *text) {
        for (const char *c = text; *c; ++c)
            QTest::keyClicks(Focus(), QString(QChar(*c)));
    }
    std::string CmdText() { return window_->CmdLine->currentText().toStdString(); }
    bool CmdLineFocused() {
        return Focus() == window_->CmdLine || Focus() == window_->CmdLine->lineEdit();
    }
};

// Esc is a key of the window (it empties the command line), yet work that
// asks whether Esc is held, such as a long compare, must still see it.
TEST_F(Keys, EscTakenByTheWindowStillReachesTheEscWatch) {
    TrackEscapeKey(); // at start, as the program's dialogs do, before the window
    ShowLeft();
    QTest::keyPress(Focus(), Qt::Key_Escape);
    EXPECT_TRUE(EscapeKeyDown());
    EXPECT_TRUE(EscapeDownFor(nullptr));
    QTest::keyRelease(Focus(), Qt::Key_Escape);
    EXPECT_FALSE(EscapeKeyDown());
}

// Keys that change what a panel shows, pressed with the focus in a file list
// and again with the focus in the command line: the window sees them first.
TEST_F(Keys, PanelKeysActWhereverTheFocusIs) {
    struct Case {
        const char *what;
        int key;
        Qt::KeyboardModifiers mods;
        std::function<bool()> done;
    };
    const std::vector<Case> cases = {
        {"Ctrl+F1 brief view", Qt::Key_F1, Qt::ControlModifier,
         [] { return Panels[LeftSide].viewMode == ViewBrief; }},
        {"Ctrl+F2 full view", Qt::Key_F2, Qt::ControlModifier,
         [] { return Panels[LeftSide].viewMode == ViewFull; }},
        {"Ctrl+F6 by size", Qt::Key_F6, Qt::ControlModifier,
         [] { return Panels[LeftSide].sortColumn == 2; }},
        {"Ctrl+F3 by name", Qt::Key_F3, Qt::ControlModifier,
         [] { return Panels[LeftSide].sortColumn == 0; }},
        {"Ctrl+B flat view", Qt::Key_B, Qt::ControlModifier,
         [this] { return IndexOf(LeftSide, "sub\\inner.txt") < GetPanelItemCount(LeftSide); }},
        {"Ctrl+B again: the folder", Qt::Key_B, Qt::ControlModifier,
         [this] { return IndexOf(LeftSide, "sub") < GetPanelItemCount(LeftSide); }},
        {"Ctrl+PgUp parent", Qt::Key_PageUp, Qt::ControlModifier,
         [this] { return Panels[LeftSide].path != leftProg_; }},
        {"Ctrl+\\ root", Qt::Key_Backslash, Qt::ControlModifier,
         [] { return Panels[LeftSide].path == "c:\\"; }},
    };
    for (bool inCommandLine : {false, true}) {
        TQORVANMAIN &w = ShowLeft();
        if (inCommandLine) {
            w.CmdLine->setFocus();
            QApplication::processEvents();
            ASSERT_TRUE(CmdLineFocused());
        }
        for (const Case &c : cases) {
            Key(c.key, c.mods);
            EXPECT_TRUE(c.done()) << c.what << (inCommandLine ? " (command line)" : " (list)");
        }
        window_.reset();
    }
}

// Keys whose work is not built yet answer as the dispatcher does; none is
// silently dropped.
TEST_F(Keys, KeysOfUnbuiltCommandsSayNotImplemented) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
    };
    const Case cases[] = {
        {Qt::Key_F10, Qt::ShiftModifier},
    };
    ShowLeft();

    for (const Case &c : cases) {
        dialogs_.asked.clear();
        Key(c.key, c.mods);
        ASSERT_EQ(dialogs_.asked.size(), 1u) << c.key;
        EXPECT_EQ(dialogs_.asked[0].text, "Function not implemented!") << c.key;
    }
}

// F3 shows the caret file in the viewer window; on a folder nothing is
// there to show.
TEST_F(Keys, F3ViewsTheCaretFile) {
    ShowLeft();
    auto viewers = [] {
        std::vector<TLister *> out;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *l = dynamic_cast<TLister *>(w); l != nullptr && l->isVisible())
                out.push_back(l);
        return out;
    };
    SetPanelCaret(LeftSide, IndexOf(LeftSide, "a.txt"));
    dialogs_.asked.clear();
    Key(Qt::Key_F3);
    EXPECT_TRUE(dialogs_.asked.empty());
    auto shown = viewers();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->windowTitle().toStdString(),
              "Lister - [" + (leftDir_ / "a.txt").string() + "]");
    EXPECT_EQ(shown[0]->VisibleRows().value(0), "hello");
    delete shown[0];
    window_->activateWindow();
    window_->P[LeftSide].list->setFocus();
    QApplication::processEvents();

    SetPanelCaret(LeftSide, IndexOf(LeftSide, "sub"));
    Key(Qt::Key_F3);
    EXPECT_TRUE(viewers().empty());
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0].text, "No files selected!");
}

TEST_F(Keys, ShiftKeysSelectRanges) {
    ShowLeft();
    const int f1 = IndexOf(LeftSide, "f1.txt");
    const int last = GetPanelItemCount(LeftSide) - 1;
    // Everything but "..", which is never selected.
    const std::vector<std::string> names = Names(LeftSide);
    const std::vector<std::string> all(names.begin() + 1, names.end());
    auto without = [](std::vector<std::string> v, const std::string &name) {
        v.erase(std::find(v.begin(), v.end(), name));
        return v;
    };
    struct Step {
        const char *what;
        int key;
        Qt::KeyboardModifiers mods;
        std::vector<std::string> selected;
        int caret;
    };
    const std::vector<Step> steps = {
        {"Shift+Down", Qt::Key_Down, Qt::ShiftModifier, {"f1.txt"}, f1 + 1},
        {"Shift+Down", Qt::Key_Down, Qt::ShiftModifier, {"f1.txt", "f2.txt"}, f1 + 2},
        {"Shift+Up", Qt::Key_Up, Qt::ShiftModifier, {"f1.txt", "f2.txt", "f3.txt"}, f1 + 1},
        {"Shift+End from a selected entry deselects",
         Qt::Key_End,
         Qt::ShiftModifier,
         {"f1.txt"},
         last},
        {"Shift+Home", Qt::Key_Home, Qt::ShiftModifier, all, 0},
        {"Insert on ..", Qt::Key_Insert, Qt::NoModifier, all, 1},
        {"Insert deselects sub", Qt::Key_Insert, Qt::NoModifier, without(all, "sub"), 2},
        {"Space toggles in place", Qt::Key_Space, Qt::NoModifier,
         without(without(all, "sub"), "a.txt"), 2},
    };
    SetPanelCaret(LeftSide, f1);
    for (const Step &s : steps) {
        Key(s.key, s.mods);
        EXPECT_EQ(Selected(LeftSide), s.selected) << s.what;
        EXPECT_EQ(GetPanelCaret(LeftSide), s.caret) << s.what;
    }
}

TEST_F(Keys, ShiftPageKeysSelectAPageLessTwoRows) {
    TQORVANMAIN &w = ShowLeft();
    const int rows = w.P[LeftSide].list->viewport()->height() / PanelItemHeight();
    const int count = GetPanelItemCount(LeftSide);
    SetPanelCaret(LeftSide, 1);
    Key(Qt::Key_PageDown, Qt::ShiftModifier);
    const int end = std::min(count - 1, 1 + rows - 3);
    std::vector<std::string> want;
    for (int i = 1; i <= end; ++i)
        want.push_back(Names(LeftSide)[size_t(i)]);
    EXPECT_EQ(Selected(LeftSide), want);
    EXPECT_EQ(GetPanelCaret(LeftSide), std::min(count - 1, 1 + rows - 2));
    // Back up from the last entry: "..", at the top, is never selected.
    SelectPanelItem(LeftSide, false, -1);
    SetPanelCaret(LeftSide, count - 1);
    Key(Qt::Key_PageUp, Qt::ShiftModifier);
    EXPECT_FALSE(IsPanelItemSelected(LeftSide, count - 1) && rows < 3);
    EXPECT_EQ(GetPanelCaret(LeftSide), std::max(0, count - 1 - rows + 2));
    EXPECT_FALSE(IsPanelItemSelected(LeftSide, 0));
}

TEST_F(Keys, TypedCharactersGoToTheCommandLine) {
    TQORVANMAIN &w = ShowLeft();
    Type("ls");
    EXPECT_EQ(CmdText(), "ls");
    ASSERT_TRUE(CmdLineFocused());
    // From here the command line takes the keys itself, blanks too, and
    // characters go where its caret is.
    Type(" -l");
    EXPECT_EQ(CmdText(), "ls -l");
    w.CmdLine->lineEdit()->setCursorPosition(2);
    Type("X");
    EXPECT_EQ(CmdText(), "lsX -l");
    // Esc empties it and goes back to the list.
    Key(Qt::Key_Escape);
    EXPECT_EQ(CmdText(), "");
    EXPECT_EQ(Focus(), w.P[LeftSide].list);
    // Ctrl+Enter puts the caret entry's name there.
    SetPanelCaret(LeftSide, IndexOf(LeftSide, "a.txt"));
    Key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(CmdText(), "a.txt ");
    EXPECT_EQ(Focus(), w.P[LeftSide].list);
    // Left in the full view goes to the command line.
    Key(Qt::Key_Left);
    EXPECT_TRUE(CmdLineFocused());
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(CmdText(), "");
    // Ctrl+I: the other panel's list.
    w.P[LeftSide].list->setFocus();
    Key(Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(Focus(), w.P[RightSide].list);
    EXPECT_EQ(SourceSide, RightSide);
}

TEST_F(Keys, CommandLineWordKeys) {
    TQORVANMAIN &w = ShowLeft();
    struct Case {
        const char *text;
        int caret;
        int key;
        const char *after;
        int caretAfter;
    };
    const Case cases[] = {
        {"copy one two", 12, Qt::Key_Backspace, "copy one ", 9},
        {"copy one two", 8, Qt::Key_W, "copy two", 5},
        {"copy one two", 6, Qt::Key_W, "copy two", 5},
        {"copy one  two", 10, Qt::Key_W, "copy ", 5},
        {"copy one two", 0, Qt::Key_Backspace, "copy one two", 0},
        {"copy one two", 0, Qt::Key_T, "one two", 0},
        {"copy one two", 4, Qt::Key_T, "copy two", 5},
        {"copy one two", 5, Qt::Key_K, "copy ", 5},
    };
    for (const Case &c : cases) {
        w.CmdLine->setEditText(QString::fromUtf8(c.text));
        w.CmdLine->setFocus();
        w.CmdLine->lineEdit()->setCursorPosition(c.caret);
        Key(c.key, Qt::ControlModifier);
        EXPECT_EQ(CmdText(), c.after) << c.text << " " << c.caret;
        EXPECT_EQ(w.CmdLine->lineEdit()->cursorPosition(), c.caretAfter) << c.text;
    }
}

class HiddenCommandLine : public Keys {
  protected:
    void SetUp() override {
        extraIni_ = "[Layout]\r\nCmdLine=0\r\n";
        Keys::SetUp();
    }
};

TEST_F(HiddenCommandLine, ShowsWhileItHoldsTextOrTheFocus) {
    TQORVANMAIN &w = ShowLeft();
    EXPECT_FALSE(w.CmdLine->isVisible());
    Type("ls");
    EXPECT_TRUE(w.CmdLine->isVisible());
    EXPECT_EQ(CmdText(), "ls");
    Key(Qt::Key_Escape);
    EXPECT_FALSE(w.CmdLine->isVisible());
    EXPECT_EQ(Focus(), w.P[LeftSide].list);
    // Left in the full view takes it to the command line, which shows.
    Key(Qt::Key_Left);
    EXPECT_TRUE(w.CmdLine->isVisible());
    EXPECT_TRUE(CmdLineFocused());
    // F9 opens the menu bar.
    w.P[LeftSide].list->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(w.CmdLine->isVisible());
    Key(Qt::Key_F9);
    EXPECT_NE(w.menuBar()->activeAction(), nullptr);
}

class ListSearch : public Keys {
  protected:
    void SetUp() override {
        extraIni_ = "[Configuration]\r\nAltSearch=2\r\n";
        Keys::SetUp();
    }
};

TEST_F(ListSearch, LettersStepThroughTheEntriesThatBeginWithThem) {
    TQORVANMAIN &w = ShowLeft();
    SetPanelCaret(LeftSide, 0);
    Type("f");
    EXPECT_EQ(GetPanelCaret(LeftSide), IndexOf(LeftSide, "f1.txt"));
    Type("ff");
    EXPECT_EQ(GetPanelCaret(LeftSide), IndexOf(LeftSide, "f3.txt"));
    Type("3");
    EXPECT_EQ(GetPanelCaret(LeftSide), IndexOf(LeftSide, "f3.txt"));
    EXPECT_EQ(CmdText(), "");
    // After a pause a new search starts.
    QTest::qWait(1100);
    Type("a");
    EXPECT_EQ(GetPanelCaret(LeftSide), IndexOf(LeftSide, "a.txt"));
    EXPECT_EQ(Focus(), w.P[LeftSide].list);
}

// The drive boxes: D: and E: are two folders of the test.
class DriveBox : public Keys {
  protected:
    void SetUp() override {
        Keys::SetUp();
        namespace fs = std::filesystem;
        fs::create_directories(root_ / "d-drive");
        fs::create_directories(root_ / "e-drive");
        std::ofstream(root_ / "d-drive" / "on-d") << "d";
        std::ofstream(root_ / "e-drive" / "on-e") << "e";
        WriteConfig("drives.ini", "[Drives]\r\nD=" + (root_ / "d-drive").string() +
                                      "\r\nE=" + (root_ / "e-drive").string() + "\r\n");
        RescanDrives();
    }
    void TearDown() override {
        Keys::TearDown();
        WriteConfig("drives.ini", "");
        RescanDrives();
    }
    QComboBox *Box(int side) { return window_->P[side].drives; }
};

TEST_F(DriveBox, ChoosingByKeyboardOpensTheChosenDrive) {
    TQORVANMAIN &w = ShowLeft();
    QComboBox *box = Box(LeftSide);
    ASSERT_EQ(box->currentText(), "[-c-]");
    // The arrows in the closed box only move through it; Enter changes.
    box->setFocus();
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    EXPECT_EQ(box->currentText(), "[-e-]");
    EXPECT_EQ(Panels[LeftSide].driveLetter, 'c');
    Key(Qt::Key_Return);
    EXPECT_EQ(Panels[LeftSide].driveLetter, 'e');
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{"on-e"}));
    EXPECT_EQ(box->currentText(), "[-e-]");
    EXPECT_EQ(Focus(), w.P[LeftSide].list);
    // Moving away without Enter puts the box back on the panel's drive.
    box->setFocus();
    Key(Qt::Key_Up);
    EXPECT_EQ(box->currentText(), "[-d-]");
    w.P[LeftSide].list->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->currentText() == "[-e-]"; }, 30000))
        << box->currentText().toStdString();
    EXPECT_EQ(Panels[LeftSide].driveLetter, 'e');
    // Alt+F2 opens the right panel's list; Down and Enter there choose D:.
    Key(Qt::Key_F2, Qt::AltModifier);
    QComboBox *right = Box(RightSide);
    ASSERT_TRUE(QTest::qWaitFor([&] { return right->view()->isVisible(); }, 30000));
    const int d = right->findText("[-d-]");
    right->view()->setCurrentIndex(right->view()->model()->index(d, 0));
    QTest::keyClick(right->view(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(Panels[RightSide].driveLetter, 'd');
    EXPECT_EQ(Names(RightSide), (std::vector<std::string>{"on-d"}));
    EXPECT_EQ(right->currentText(), "[-d-]");
}

TEST_F(DriveBox, NegativeDriveCommandChangesTheTargetOnlyWithTwoDriveBars) {
    TQORVANMAIN &w = ShowLeft();
    ASSERT_EQ(SourceSide, LeftSide);
    w.ExecuteCommand(cm_ChangeDrive, -'d');
    EXPECT_EQ(Panels[LeftSide].driveLetter, 'd');
    EXPECT_NE(Panels[RightSide].driveLetter, 'd');
    w.Layout.driveBar1 = w.Layout.driveBar2 = true;
    w.ExecuteCommand(cm_ChangeDrive, -'e');
    EXPECT_EQ(Panels[RightSide].driveLetter, 'e');
    EXPECT_EQ(Panels[LeftSide].driveLetter, 'd');
    EXPECT_EQ(SourceSide, RightSide);
    // A drive the other panel shows opens the other panel's folder.
    w.ExecuteCommand(cm_ChangeDrive, 'c');
    w.ExecuteCommand(cm_ChangeDrive, -'c');
    EXPECT_EQ(Panels[RightSide].path, Panels[LeftSide].path);
}

class HelpCommands : public Keys {
  protected:
    void TearDown() override {
        qputenv("PATH", savedPath_);
        HelpFilePath = savedHelp_;
        Keys::TearDown();
    }
    // A stand-in xdg-open that notes what it was asked to open.
    std::string FakeOpener() {
        namespace fs = std::filesystem;
        const fs::path bin = root_ / "bin";
        fs::create_directories(bin);
        std::ofstream(bin / "xdg-open")
            << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (root_ / "opened").string() << "'\n";
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        return bin.string();
    }
    std::string Opened() {
        std::ifstream in(root_ / "opened");
        std::string line;
        std::getline(in, line);
        return line;
    }
    QByteArray savedPath_ = qgetenv("PATH");
    std::string savedHelp_ = HelpFilePath;
};

TEST_F(HelpCommands, HelpOpensTheHelpFileOrSaysWhyNot) {
    TQORVANMAIN &w = ShowLeft();
    const std::string help = (root_ / "QORVAN.HLP").string();
    HelpFilePath = LinuxToProgram(help);
    // No help file.
    dialogs_.asked.clear();
    Key(Qt::Key_F1);
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0].text, "The help file " + help + " is not there.");
    std::ofstream(help) << "help";
    // No xdg-open.
    qputenv("PATH", QByteArray::fromStdString((root_ / "nothing").string()));
    dialogs_.asked.clear();
    w.ExecuteCommand(cm_Keyboard, 0);
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0].text,
              "No viewer for the help file is installed (xdg-open was not found).");
    // The desktop's viewer.
    qputenv("PATH", QByteArray::fromStdString(FakeOpener()));
    dialogs_.asked.clear();
    Key(Qt::Key_F1);
    EXPECT_TRUE(dialogs_.asked.empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Opened() == help; }, 30000));
}

// The Help buttons of the association dialog and the bar and menu editors
// open the same help, or say the same when it is not there.
TEST_F(HelpCommands, TheEditorsHelpButtonsOpenTheHelp) {
    namespace fs = std::filesystem;
    ShowLeft();
    const std::string help = (root_ / "QORVAN.HLP").string();
    HelpFilePath = LinuxToProgram(help);
    const std::string bar = (root_ / "config" / "help.bar").string();
    ASSERT_TRUE(WriteBarFile(bar, {{"", "cm_SrcFull", "", "", "", ""}}));
    const std::function<std::unique_ptr<tMorvaForm>()> forms[] = {
        [] { return std::make_unique<TASSOCIATEDLG>(nullptr, "txt", false, false, true); },
        [bar] { return std::make_unique<TBUTTONCHANGEDLG>(nullptr, bar, false, std::string()); },
        [bar] { return std::make_unique<TONEBUTTONCHANGEDLG>(nullptr, bar, 1); },
        [] { return std::make_unique<TUSERMENUCHANGE>(nullptr, false); },
        [] { return std::make_unique<TUSERMENUCHANGE>(nullptr, true); },
        [] { return std::make_unique<TEditTypeForm>(nullptr, "txt_file"); },
        [] { return std::make_unique<TEdActionForm>(nullptr, "txt_file", "", false); },
    };
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            std::ofstream(help) << "help";
            qputenv("PATH", QByteArray::fromStdString(FakeOpener()));
        }
        for (const auto &make : forms) {
            std::unique_ptr<tMorvaForm> form = make();
            form->show();
            SCOPED_TRACE(form->objectName().toStdString());
            auto *button = form->findChild<QPushButton *>("id_globalhelp");
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->isVisible());
            dialogs_.asked.clear();
            fs::remove(root_ / "opened");
            QTest::mouseClick(button, Qt::LeftButton);
            if (pass == 0) {
                ASSERT_EQ(dialogs_.asked.size(), 1u);
                EXPECT_EQ(dialogs_.asked[0].text, "The help file " + help + " is not there.");
            } else {
                EXPECT_TRUE(dialogs_.asked.empty());
                EXPECT_TRUE(QTest::qWaitFor([&] { return Opened() == help; }, 5000));
            }
            EXPECT_TRUE(form->isVisible()); // the editor stays open
        }
    }
}

} // namespace

namespace {

// Ctrl+T opens the multi-rename tool on the caret file: a typed mask and
// Enter rename it; Ctrl+L tells the space the caret file takes.
TEST_F(Keys, CtrlTRenamesAndCtrlLMeasures) {
    ShowLeft();
    SetPanelCaret(LeftSide, IndexOf(LeftSide, "f1.txt"));
    bool shown = false;
    WhenShown<TMultiRename>([&](TMultiRename *w) {
        shown = true;
        QApplication::setActiveWindow(w);
        QLineEdit *edit = w->RenameBox->lineEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, "renamed-[N]");
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(w, Qt::Key_Escape);
    });
    Key(Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(std::filesystem::exists(leftDir_ / "renamed-f1.txt"));
    EXPECT_FALSE(std::filesystem::exists(leftDir_ / "f1.txt"));

    QApplication::setActiveWindow(window_.get());
    window_->P[LeftSide].list->setFocus();
    SetPanelCaret(LeftSide, IndexOf(LeftSide, "f2.txt"));
    dialogs_.asked.clear();
    Key(Qt::Key_L, Qt::ControlModifier);
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0].text.rfind("Total space occupied:\r1 bytes in 1 file(s)", 0), 0u)
        << dialogs_.asked[0].text;
}

} // namespace

namespace {

// Ctrl+F opens the session list and Ctrl+N the quick-connect box; Esc
// leaves each without a connection.
TEST_F(Keys, CtrlFListsSessionsAndCtrlNAsksForAnAddress) {
    ShowLeft();
    bool list = false, quick = false;
    WhenShown<TCONNECT>([&](TCONNECT *w) {
        list = true;
        QApplication::setActiveWindow(w);
        QTest::keyClick(w, Qt::Key_Escape);
    });
    Key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(list);
    WhenShown<TNewConnDlg>([&](TNewConnDlg *w) {
        quick = true;
        QApplication::setActiveWindow(w);
        QTest::keyClick(w, Qt::Key_Escape);
    });
    Key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(quick);
    EXPECT_EQ(GetOpenConnectionMask(), 0u);
}

} // namespace
