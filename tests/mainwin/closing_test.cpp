// Closing the main window (offscreen): the questions come before anything is
// stopped or saved, so a refused close leaves the settings file and the
// window as they were; an agreed close writes the panels, the placement and
// the command history.
#include "windowfixture.h"

#include "archive/tempcopies.h"
#include "mainwin/panels/fonts.h"
#include "mainwin/programstart.h"
#include "platform/core/registry.h"
#include "shared/widgets/dialogprovider.h"
#include "viewer/ui/lister.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include <unistd.h>

namespace {

class Closing : public MainWindowTest {
  protected:
    std::string IniText() {
        std::ifstream in(Ini(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void TypeCommand(const std::string &text) {
        window_->CmdLine->setFocus();
        window_->CmdLine->setEditText(QString::fromStdString(text));
        QTest::keyClick(window_->CmdLine, Qt::Key_Return);
        QApplication::processEvents();
    }
    void TearDown() override {
        TempCopies().clear();
        ClearDialogAnswers();
        MainWindowTest::TearDown();
    }
};

TEST_F(Closing, RefusalsChangeNothingAndAgreementSavesEverything) {
    TQORVANMAIN &w = ShowLeft();
    TypeCommand("cd sub");
    w.setGeometry(60, 70, 660, 500);
    QTest::qWait(20);
    const std::string before = IniText();
    const std::string sec = FormatScreenKey();

    struct Case {
        const char *name;
        std::function<void()> arrange;
        std::vector<int> answers; // to the questions, in order
        size_t questions;
        std::string lastText; // the start of the last question's text
    };
    const std::vector<Case> refusals = {
        {"background work, No",
         [&] { w.BusyCounter = 2; },
         {IDNO},
         1,
         "2 operation(s) still running in the background!"},
        {"background work, Esc",
         [&] { w.BusyCounter = 1; },
         {IDCANCEL},
         1,
         "1 operation(s) still running"},
        {"copies in use, No",
         [&] {
             TempCopies().push_back(std::make_unique<tdeleteitem>("x\\f.txt", "", "", 0, 0, 0, 1));
         },
         {IDNO},
         1,
         "Warning: If you close Quorvane NOW"},
        {"copies in use Yes, background work No",
         [&] {
             TempCopies().push_back(std::make_unique<tdeleteitem>("x\\f.txt", "", "", 0, 0, 0, 1));
             w.BusyCounter = 3;
         },
         {IDYES, IDNO},
         2,
         "3 operation(s)"},
        {"window disabled for work", [&] { w.setEnabled(false); }, {}, 0, ""},
    };
    for (const Case &c : refusals) {
        SCOPED_TRACE(c.name);
        dialogs_.asked.clear();
        c.arrange();
        for (int a : c.answers)
            QueueDialogAnswer(a);
        EXPECT_FALSE(w.close());
        ClearDialogAnswers();
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(w.Closing);
        EXPECT_EQ(IniText(), before); // nothing saved, nothing written
        w.BusyCounter = 0;
        TempCopies().clear();
        w.setEnabled(true);
    }

    // The window goes on working after the refusals.
    TypeCommand("cd ..");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Panels[LeftSide].path == leftProg_; }, 30000));
    w.BusyCounter = 1;
    QueueDialogAnswer(IDYES);
    ASSERT_TRUE(w.close());
    EXPECT_TRUE(w.Closing);
    EXPECT_EQ(Crudini(sec, "x"), "60");
    EXPECT_EQ(Crudini(sec, "dx"), "660");
    EXPECT_EQ(Crudini("left", "path"), leftProg_);
    EXPECT_EQ(Crudini("Command line history", "0"), "cd ..");
    EXPECT_EQ(Crudini("Command line history", "1"), "cd sub");
}

TEST_F(Closing, QuestionsAskedAreTheProgramsOwn) {
    TQORVANMAIN &w = ShowLeft();
    TempCopies().push_back(std::make_unique<tdeleteitem>("x\\f.txt", "", "", 0, 0, 0, 1));
    w.BusyCounter = 2;
    // The recording provider answers OK, which is no Yes.
    dialogs_.asked.clear();
    QueueDialogAnswer(IDYES);
    EXPECT_FALSE(w.close());
    ASSERT_EQ(dialogs_.asked.size(), 1u); // the first was answered from the queue
    const DialogRequest &q = dialogs_.asked[0];
    EXPECT_EQ(q.text, "2 operation(s) still running in the background!\rClose anyway?");
    EXPECT_EQ(q.flags & 0xF, MB_YESNO);
    EXPECT_TRUE(q.flags & MB_DEFBUTTON2);
}

// While a viewer searches (its loop serves the window's events), a close is
// refused with the real box, closed with Enter; the window and the search go
// on, and once the search ended the window closes.
TEST_F(Closing, ARunningViewerSearchRefusesTheClose) {
    TQORVANMAIN &w = ShowLeft();
    std::ofstream(leftDir_ / "huge.bin") << "head\r\n";
    std::filesystem::resize_file(leftDir_ / "huge.bin", uint64_t(2) << 30);
    HWND h = OpenLister(w.Handle(), ListerFileList{leftProg_, {"huge.bin"}, false});
    TLister *viewer = ListerOfHandle(h);
    ASSERT_NE(viewer, nullptr);
    const std::string before = IniText();
    WidgetsDialogProvider real;
    SetDialogProvider(&real);
    std::vector<std::string> texts;
    bool tried = false, refused = false, stillShown = false;
    EveryPass([&] {
        if (ListerSearchShared.running == 0)
            return false;
        tried = true;
        AnswerRealBox(texts, Qt::Key_Return);
        refused = !w.close();
        stillShown = w.isVisible() && !w.Closing;
        // The search's own end is answered by the recorder; a key stops it.
        SetDialogProvider(&dialogs_);
        QWidget *area = viewer->findChild<QAbstractScrollArea *>();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
        QApplication::sendEvent(area, &press);
        return true;
    });
    ListerSearchShared.text = "nowhere in the file";
    QTest::keyClick(viewer->findChild<QAbstractScrollArea *>(), Qt::Key_F3);
    SetDialogProvider(&dialogs_);
    ASSERT_TRUE(tried);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(stillShown);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "A search is currently performed in a lister window. Please terminate it "
                        "before closing the program!");
    EXPECT_EQ(IniText(), before);
    EXPECT_EQ(ListerSearchShared.running, 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    viewer->close();
    QApplication::processEvents();
    EXPECT_TRUE(w.close());
}

// As the session's shell, closing the last copy asks whether the session
// may end, in the real box: Esc keeps the window as it was, Enter (OK)
// closes it. With a second copy running nobody is asked.
class ShellClosing : public Closing {
  protected:
    void SetUp() override {
        Closing::SetUp();
        WriteConfig("system.ini", "[boot]\r\nshell=c:\\tools\\" + ExecutableFileName() + "\r\n");
        ShellStartFlag = true;
    }
    void TearDown() override {
        ShellStartFlag = false;
        if (copy_.state() != QProcess::NotRunning) {
            copy_.kill();
            copy_.waitForFinished(30000);
        }
        SetDialogProvider(&dialogs_);
        Closing::TearDown();
    }
    QProcess copy_;
};

TEST_F(ShellClosing, TheLastCopyAsksBeforeTheSessionEnds) {
    TQORVANMAIN &w = ShowLeft();
    ASSERT_TRUE(IsWindowsShell());
    const std::string before = IniText();
    WidgetsDialogProvider real;
    SetDialogProvider(&real);
    std::vector<std::string> texts;
    AnswerRealBox(texts, Qt::Key_Escape);
    EXPECT_FALSE(w.close());
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "This will end your Windows session!");
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.Closing);
    EXPECT_EQ(IniText(), before);

    AnswerRealBox(texts, Qt::Key_Return);
    EXPECT_TRUE(w.close());
    EXPECT_EQ(texts.size(), 2u);
    EXPECT_TRUE(w.Closing);
    EXPECT_EQ(Crudini("left", "path"), leftProg_);
}

TEST_F(ShellClosing, WithAnotherCopyRunningNobodyIsAsked) {
    const QString program = QCoreApplication::applicationDirPath() + "/qorvan16";
    ASSERT_EQ(::access(program.toLocal8Bit().constData(), X_OK), 0) << "build qorvan16 first";
    TQORVANMAIN &w = ShowLeft();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    copy_.setProcessEnvironment(env);
    copy_.start(program, {});
    ASSERT_TRUE(copy_.waitForStarted(30000));
    // Ready once its window can be found; this process's own never counts.
    ASSERT_TRUE(QTest::qWaitFor([] { return OtherCopyRunning(); }, 30000));
    dialogs_.asked.clear();
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(dialogs_.asked.empty());
}

} // namespace
