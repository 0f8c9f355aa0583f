// The Qt dialogs behind the dialog interface, answered by pressing their
// buttons and keys as a user would.
#include "platform/ui/formhandle.h"
#include "platform/ui/qtdialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <functional>

namespace {

// Opens real Qt dialogs through QtDialogProvider::Ask and answers them as a user would, then
// checks the returned number and the text left in the request. Small helpers build the requests
// and the actions, and AskAndAct joins the two: Ask blocks until the dialog closes, so the action
// has to run from a timer inside the dialog's own event loop. The application is made once and
// kept; its arguments are static because Qt holds on to them, and the platform must be set before
// it is constructed.
QApplication &App() {
    static int argc = 1;
    static char name[] = "platform_ui_test";
    static char *argv[] = {name, nullptr};
    if (getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static auto *app = new QApplication(argc, argv);
    return *app;
}

// Runs `act` on the modal dialog once it is up, then answers `req`.
int AskAndAct(DialogRequest &req, std::function<void(QWidget *)> act) {
    App();
    bool acted = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The moment the dialog appears is not known, so each tick looks for a visible modal
        // window and otherwise leaves it to the next one.
        QWidget *dlg = QApplication::activeModalWidget();
        if (dlg == nullptr || acted || !dlg->isVisible())
            return;
        // Set before the call, because an action can open a second dialog whose event loop lets
        // this timer fire again; the action would then run on that one too.
        acted = true;
        act(dlg);
    });
    poll.start(10);
    QtDialogProvider provider;
    const int answer = provider.Ask(req);
    // Catches an answer that came back without the action ever having run on a dialog.
    EXPECT_TRUE(acted);
    return answer;
}

// The text must match whole, including the & before the shortcut letter, so "Yes" does not find
// "&Yes". A missing button is reported as a failure before null is returned.
QAbstractButton *ButtonWithText(QWidget *dlg, const QString &text) {
    for (auto *b : dlg->findChildren<QAbstractButton *>())
        if (b->text() == text)
            return b;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// The action keeps only the pointer, so the caption must live until the dialog is up; string
// literals do.
std::function<void(QWidget *)> Click(const char *caption) {
    return [caption](QWidget *dlg) {
        if (auto *b = ButtonWithText(dlg, QString::fromUtf8(caption)))
            b->click();
    };
}

std::function<void(QWidget *)> Key(Qt::Key key) {
    return [key](QWidget *dlg) {
        // A real key press goes to the widget with the focus; the dialog itself gets it only when
        // no child has the focus.
        QTest::keyClick(dlg->focusWidget() ? dlg->focusWidget() : dlg, key);
    };
}

DialogRequest Box(unsigned flags, const std::string &text = "Text") {
    DialogRequest req;
    req.kind = DialogKind::MessageBox;
    req.caption = "Caption";
    req.text = text;
    req.flags = flags;
    return req;
}

TEST(QtMessageBox, ButtonsAnswerWithTheirNumbers) {
    struct Case {
        unsigned flags;
        const char *button;
        int answer;
    };
    const Case cases[] = {
        {MB_OK, "OK", IDOK},
        {MB_OKCANCEL, "OK", IDOK},
        {MB_OKCANCEL, "Cancel", IDCANCEL},
        {MB_ABORTRETRYIGNORE, "&Abort", IDABORT},
        {MB_ABORTRETRYIGNORE, "&Retry", IDRETRY},
        {MB_ABORTRETRYIGNORE, "&Ignore", IDIGNORE},
        {MB_YESNOCANCEL, "&Yes", IDYES},
        {MB_YESNOCANCEL, "&No", IDNO},
        {MB_YESNOCANCEL, "Cancel", IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, "&No", IDNO},
        {MB_RETRYCANCEL | MB_ICONHAND, "&Retry", IDRETRY},
    };
    for (const Case &c : cases) {
        DialogRequest req = Box(c.flags);
        EXPECT_EQ(AskAndAct(req, Click(c.button)), c.answer) << c.flags << " " << c.button;
    }
}

TEST(QtMessageBox, EscapeAnswersCancelOrOkAndIsIgnoredOtherwise) {
    {
        DialogRequest req = Box(MB_OKCANCEL);
        EXPECT_EQ(AskAndAct(req, Key(Qt::Key_Escape)), IDCANCEL);
    }
    {
        DialogRequest req = Box(MB_OK);
        // With a single button there is nothing to refuse, so Esc counts as OK.
        EXPECT_EQ(AskAndAct(req, Key(Qt::Key_Escape)), IDOK);
    }
    {
        // A Yes/No question has no way out but its two buttons.
        DialogRequest req = Box(MB_YESNO);
        EXPECT_EQ(AskAndAct(req,
                            [](QWidget *dlg) {
                                QTest::keyClick(dlg, Qt::Key_Escape);
                                EXPECT_FALSE(dlg->close());
                                // Lets a close that was merely queued take effect, so that the
                                // visibility check below would notice it.
                                QApplication::processEvents();
                                EXPECT_TRUE(dlg->isVisible());
                                // The dialog is still up and Ask still waits, so the test has to
                                // press a button to get its answer.
                                ButtonWithText(dlg, "&Yes")->click();
                            }),
                  IDYES);
    }
}

TEST(QtMessageBox, DefaultButtonAnswersEnter) {
    // The default flag counts buttons from the left: the second of Yes, No, Cancel is No. MB_OK
    // has no third button, so its last case falls back to OK.
    const struct {
        unsigned flags;
        int answer;
    } cases[] = {{MB_YESNOCANCEL, IDYES},
                 {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
                 {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
                 {MB_OK | MB_DEFBUTTON3, IDOK}};
    for (const auto &c : cases) {
        DialogRequest req = Box(c.flags);
        EXPECT_EQ(AskAndAct(req, Key(Qt::Key_Return)), c.answer) << c.flags;
    }
}

TEST(QtMessageBox, CarriageReturnsBreakLines) {
    // A lone CR and a CR LF pair each become one line feed, so four words have three breaks and no
    // empty line between them.
    EXPECT_EQ(DialogText("one\rtwo\r\nthree\nfour"), QString("one\ntwo\nthree\nfour"));
    DialogRequest req = Box(MB_OK, "Error: Directory [c:\\x]\rnot created!");
    AskAndAct(req, [](QWidget *dlg) {
        bool found = false;
        // The box may hold other labels, such as one for an icon, so it is enough that one of them
        // has the text.
        for (auto *l : dlg->findChildren<QLabel *>())
            found |= l->text() == "Error: Directory [c:\\x]\nnot created!";
        EXPECT_TRUE(found);
        EXPECT_EQ(dlg->windowTitle(), "Caption");
        ButtonWithText(dlg, "OK")->click();
    });
}

DialogRequest Buttons(const std::string &buttonList) {
    DialogRequest req;
    req.kind = DialogKind::ButtonBox;
    req.caption = "Copy";
    req.text = "Overwrite?";
    req.buttons = SplitButtonList(buttonList);
    return req;
}

TEST(QtButtonBox, AnswerIsOneHundredPlusTheButtonNumber) {
    // Semicolons part the buttons and a tab also begins a new row, but the numbering runs on:
    // &Skip is 3, &Cancel after the tab is 4 and S&kip all is 6, hence 104 and 106.
    const std::string twoRows =
        "&Overwrite;Overwrite &all;&Skip\t&Cancel;Overwrite all ol&der;S&kip all";
    const struct {
        std::string list;
        const char *button;
        int answer;
    } cases[] = {
        {"&Skip;&Cancel", "&Skip", 101},
        {"&Skip;&Cancel", "&Cancel", 102},
        {"&Overwrite;&All;&Skip;&Cancel", "&Cancel", 104},
        {twoRows, "&Cancel", 104},
        {twoRows, "S&kip all", 106},
        {"&Skip\t&Retry", "&Retry", 102},
    };
    for (const auto &c : cases) {
        DialogRequest req = Buttons(c.list);
        EXPECT_EQ(AskAndAct(req, Click(c.button)), c.answer) << c.button;
    }
}

TEST(QtButtonBox, EscapeAndEnter) {
    {
        DialogRequest req = Buttons("&Skip;&Cancel");
        // Esc gives the plain IDCANCEL and not 102, the number of the &Cancel button, so a caller
        // must handle both answers.
        EXPECT_EQ(AskAndAct(req, Key(Qt::Key_Escape)), IDCANCEL);
    }
    {
        DialogRequest req = Buttons("&Skip;&Cancel");
        EXPECT_EQ(AskAndAct(req, [](QWidget *dlg) { dlg->close(); }), IDCANCEL);
    }
    {
        // Enter answers with the button that has the focus.
        DialogRequest req = Buttons("&Overwrite;&All;&Skip;&Cancel");
        EXPECT_EQ(AskAndAct(req,
                            [](QWidget *dlg) {
                                // The buttons carry the object names B1, B2 and so on, by the same
                                // numbers that make up the answers.
                                auto *third = dlg->findChild<QPushButton *>("B3");
                                ASSERT_NE(third, nullptr);
                                third->setFocus();
                                QTest::keyClick(third, Qt::Key_Return);
                            }),
                  103);
    }
}

TEST(QtButtonBox, TabStartsTheNextRow) {
    DialogRequest req = Buttons("&Overwrite;Overwrite &all;&Skip\t&Cancel;S&kip all");
    AskAndAct(req, [](QWidget *dlg) {
        // The positions compared below are settled only after the layout has run, so size and
        // pending events are dealt with first.
        dlg->adjustSize();
        QApplication::processEvents();
        auto *b1 = dlg->findChild<QPushButton *>("B1");
        auto *b3 = dlg->findChild<QPushButton *>("B3");
        auto *b4 = dlg->findChild<QPushButton *>("B4");
        auto *b5 = dlg->findChild<QPushButton *>("B5");
        ASSERT_TRUE(b1 && b3 && b4 && b5);
        // Equal heights mean the same row: B1 and B3 stand before the tab, B4 and B5 after it.
        EXPECT_EQ(b1->y(), b3->y());
        EXPECT_GT(b4->y(), b1->y());
        EXPECT_EQ(b4->y(), b5->y());
        EXPECT_EQ(b4->text(), "&Cancel");
        EXPECT_TRUE(b1->isDefault());
        dlg->close();
    });
}

// The form name selects the variant of the dialog: ShowPasswordInput gives the hidden entry tested
// further down.
DialogRequest Input(const std::string &initial, const std::string &form = "ShowInputLine") {
    DialogRequest req;
    req.kind = DialogKind::Input;
    req.caption = "Make directory";
    req.text = "New directory:";
    req.input = initial;
    req.formName = form;
    return req;
}

std::function<void(QWidget *)> TypeThen(const char *text, Qt::Key key) {
    return [text, key](QWidget *dlg) {
        auto *edit = dlg->findChild<QLineEdit *>("InputLine");
        ASSERT_NE(edit, nullptr);
        // With the old text selected, insert replaces it instead of adding to it.
        edit->selectAll();
        edit->insert(QString::fromUtf8(text)); // as typed (keyClicks knows only ASCII)
        QTest::keyClick(edit, key);
    };
}

TEST(QtInputDialog, OkGivesTheTextAndCancelKeepsTheOld) {
    {
        DialogRequest req = Input("old");
        EXPECT_EQ(AskAndAct(req, TypeThen("Neuer Ordner ä", Qt::Key_Return)), IDOK);
        // The input field serves both ways: it holds the first text going in and, after OK, the
        // typed text as UTF-8. Cancel leaves it as it was.
        EXPECT_EQ(req.input, "Neuer Ordner ä");
    }
    {
        DialogRequest req = Input("old");
        EXPECT_EQ(AskAndAct(req, TypeThen("typed", Qt::Key_Escape)), IDCANCEL);
        EXPECT_EQ(req.input, "old");
    }
    {
        DialogRequest req = Input("start");
        EXPECT_EQ(
            AskAndAct(
                req,
                [](QWidget *dlg) {
                    EXPECT_EQ(dlg->findChild<QLineEdit *>("InputLine")->text(), "start");
                    // Taken from the button box by its role, which does not depend on the caption.
                    dlg->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
                }),
            IDOK);
        EXPECT_EQ(req.input, "start");
    }
    {
        // Longer than Qt's default limit of 32767 characters: still whole.
        const std::string longText = "c:\\" + std::string(40000, 'x');
        // 3 + 40000 makes 40003 characters; under the default limit the text would be cut and
        // there would be no room for one more.
        DialogRequest req = Input(longText);
        EXPECT_EQ(AskAndAct(req,
                            [](QWidget *dlg) {
                                auto *edit = dlg->findChild<QLineEdit *>("InputLine");
                                // End drops any selection and moves behind the last character, so
                                // the y is added and does not replace the text.
                                QTest::keyClick(edit, Qt::Key_End);
                                QTest::keyClicks(edit, "y");
                                QTest::keyClick(edit, Qt::Key_Return);
                            }),
                  IDOK);
        EXPECT_EQ(req.input, longText + "y");
    }
}

TEST(QtInputDialog, PasswordQuestionHidesTheText) {
    DialogRequest req = Input("", "ShowPasswordInput");
    EXPECT_EQ(AskAndAct(req,
                        [](QWidget *dlg) {
                            auto *edit = dlg->findChild<QLineEdit *>("InputLine");
                            // Password mode changes only what is shown; the request still gets the
                            // typed text back in plain form.
                            EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
                            QTest::keyClicks(edit, "secret");
                            QTest::keyClick(edit, Qt::Key_Return);
                        }),
              IDOK);
    EXPECT_EQ(req.input, "secret");
}

TEST(QtDialogs, OwnerHandleBecomesTheParentWindow) {
    App();
    QWidget owner;
    // A handle can also be attached to an ordinary widget from outside. Declared after the owner,
    // it is destroyed before it.
    FormHandle form(&owner);
    owner.show();
    DialogRequest req = Box(MB_OK);
    req.owner = form.Handle();
    AskAndAct(req, [&owner](QWidget *dlg) {
        // The request carries only a handle number, which has been turned back into the widget to
        // become the parent.
        EXPECT_EQ(dlg->parentWidget(), &owner);
        ButtonWithText(dlg, "OK")->click();
    });
}

} // namespace

namespace {

// A private folder with a few files for the file dialogs.
std::string FileDialogFolder() {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/qv-filedlg-XXXXXX";
    std::string dir = mkdtemp(tmpl) ? tmpl : "";
    for (const char *name : {"a.txt", "b.doc", "with blank.txt"})
        std::fclose(std::fopen((dir + "/" + name).c_str(), "w"));
    return dir;
}

std::function<void(QWidget *)> TypeName(const QString &name) {
    return [name](QWidget *dlg) {
        // This is the object name of the name field in Qt's own file dialog; a native system
        // dialog would have no such child to find.
        auto *edit = dlg->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, name);
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

TEST(FileDialogs, OpenTakesAnExistingFileTypedByTheUser) {
    const std::string dir = FileDialogFolder();
    DialogRequest req;
    req.kind = DialogKind::OpenFile;
    req.caption = "Pick";
    req.text = "*.txt";
    req.input = dir;
    EXPECT_EQ(AskAndAct(req, TypeName(QStringLiteral("with blank.txt"))), IDOK);
    // The typed name was taken relative to the starting folder, and the full path comes back.
    EXPECT_EQ(req.input, dir + "/with blank.txt");
    // Esc: nothing chosen, the start stays.
    DialogRequest esc = req;
    // The copied request still holds the path just picked, so the folder is put back as the start.
    esc.input = dir;
    EXPECT_EQ(AskAndAct(esc, Key(Qt::Key_Escape)), IDCANCEL);
    EXPECT_EQ(esc.input, dir);
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(FileDialogs, SaveProposesTheNameAndAsksBeforeReplacing) {
    const std::string dir = FileDialogFolder();
    DialogRequest req;
    req.kind = DialogKind::SaveFile;
    req.caption = "Save as";
    req.text = "*.txt;*.doc";
    // The dialog splits this into the folder to open and the proposed name, a.txt.
    req.input = dir + "/a.txt";
    bool confirmed = false;
    EXPECT_EQ(AskAndAct(req,
                        [&](QWidget *dlg) {
                            auto *edit =
                                dlg->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                            ASSERT_NE(edit, nullptr);
                            EXPECT_EQ(edit->text(), QStringLiteral("a.txt"));
                            // The question about the existing file, answered Yes.
                            QTimer::singleShot(100, [&] {
                                // By now the question should be the active modal window, lying
                                // over the file dialog.
                                QWidget *box = QApplication::activeModalWidget();
                                auto *question = qobject_cast<QMessageBox *>(box);
                                if (question && box != dlg) {
                                    confirmed = true;
                                    question->button(QMessageBox::Yes)->click();
                                } else {
                                    dlg->close(); // no question came: end the test's dialog
                                }
                            });
                            // The question about replacing runs inside this call, which returns
                            // only once it is answered; the timer above therefore has to be
                            // started first.
                            QTest::keyClick(edit, Qt::Key_Return);
                        }),
              IDOK);
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(req.input, dir + "/a.txt");
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
