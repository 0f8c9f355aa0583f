// Closing the main window (offscreen): the questions come before anything is
// stopped or saved, so a refused close leaves the settings file and the
// window as they were; an agreed close writes the panels, the placement and
// the command history.
#include "windowfixture.h"

#include "archive/tempcopies.h"
#include "mainwin/panels/fonts.h"

#include <QComboBox>
#include <QLineEdit>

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

} // namespace
