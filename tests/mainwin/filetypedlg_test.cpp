// "Edit file type" and "Edit action", worked through their real boxes with
// clicks, Enter, Esc and mnemonic letters: what they write into the
// association table, and that the edited open command is what Enter on a
// file of the type then starts (as an argument list).
#include "assocfixture.h"

#include "mainwin/cmdnumbers.h"
#include "shared/widgets/testutil.h"

#include "../testutil/sandbox.h"

#include "mainwin/editors/assocdlg.h"
#include "mainwin/editors/editors.h"
#include "mainwin/editors/filetypedlg.h"
#include "platform/core/assoc.h"
#include "shared/widgets/dialogprovider.h"
#include "shared/widgets/dlgservices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTreeWidget>

namespace fs = std::filesystem;

namespace filetypetest {

// Real message boxes; the Open dialog answers with `program` (or Cancel
// when it is empty) and is recorded.
class PickingProvider : public WidgetsDialogProvider {
  public:
    int Ask(DialogRequest &req) override {
        if (req.kind != DialogKind::OpenFile)
            return WidgetsDialogProvider::Ask(req);
        opened.push_back(req.caption);
        if (program.empty())
            return IDCANCEL;
        req.input = program;
        return IDOK;
    }
    std::string program;
    std::vector<std::string> opened;
};

class FileTypeTest : public AssociationSandboxTest {
  protected:
    void SetUp() override {
        AssociationSandboxTest::SetUp();
        // A text type with an open command and a print action.
        Set(".txt", "txt_file");
        Set("txt_file", "Text document");
        Set("txt_file\\shell\\open\\command", "\"" + program_ + "\" \"%1\"");
        Set("txt_file\\shell\\print", "Print it");
        Set("txt_file\\shell\\print\\command", "lp \"%1\"");
    }
    void TearDown() override {
        SetDialogProvider(&dialogs_);
        AssociationSandboxTest::TearDown();
    }
    static void Set(const std::string &key, const std::string &value) {
        ASSERT_TRUE(SetAssociationValue(key, "", value)) << key;
    }
    static std::string Value(const std::string &key) {
        std::string v;
        return AssociationValue(key, "", v) ? v : "<missing>";
    }
    // Real boxes from here on (the window must be shown for AnswerRealBox).
    void UseRealBoxes() { SetDialogProvider(&real_); }
    // Runs "Edit file type" for txt_file; `act` works the active form.
    void RunEditType(std::function<void(TEditTypeForm *)> act) {
        bool shown = false;
        WhenActive<TEditTypeForm>([&](TEditTypeForm *f) {
            shown = true;
            act(f);
        });
        EditFileType(0, "txt_file");
        EXPECT_TRUE(shown);
    }
    // Lets `act` work the "Edit action" box the next click opens.
    void OnEditAction(bool &shown, std::function<void(TEdActionForm *)> act) {
        WhenActive<TEdActionForm>([&shown, act](TEdActionForm *f) {
            shown = true;
            act(f);
        });
    }
    static QTreeWidgetItem *LineOf(TEditTypeForm *f, const QString &verb) {
        for (int i = 0; i < f->lst_actions->topLevelItemCount(); ++i)
            if (f->lst_actions->topLevelItem(i)->data(0, Qt::UserRole).toString() == verb)
                return f->lst_actions->topLevelItem(i);
        return nullptr;
    }
    static void ClickLine(TEditTypeForm *f, QTreeWidgetItem *line) {
        const QRect r = f->lst_actions->visualItemRect(line);
        QTest::mouseClick(f->lst_actions->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    }
    // The form takes the keys again once a box over it is gone.
    static bool Reactivate(QWidget *form) {
        form->activateWindow();
        return QTest::qWaitForWindowActive(form);
    }
    // A click on the box itself (the middle of a wide check box is no part
    // of it).
    static void ClickBox(QCheckBox *box) {
        QStyleOptionButton opt;
        opt.initFrom(box);
        const QRect r = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, box);
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, r.center());
    }
    static void Retype(QLineEdit *edit, const std::string &text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, QString::fromStdString(text));
    }

    PickingProvider real_;
};

// Files -> Associate With -> Alt+E: the description and open command typed
// there are in the table after Enter, the association list shows them, and
// Enter on a text file starts the new command.
TEST_F(FileTypeTest, EditedOpenCommandIsWhatEnterStarts) {
    TQORVANMAIN &w = ShowLeft();
    SetPanelCaret(LeftSide, IndexOf(LeftSide, "a.txt"));
    const std::string edited = "\"" + program_ + "\" --edited \"%1\"";
    // What Enter started so far, as the Associate box stores it.
    qvtest::Shell("crudini --set '" + (root_ / "config" / "win.ini").string() +
                  "' Extensions txt '\"" + program_ + "\" --old ^.txt'");
    ASSERT_EQ(WinIni("Extensions", "txt"), "\"" + program_ + "\" --old ^.txt");
    bool typeShown = false;
    WhenActive<TASSOCIATEDLG>([&](TASSOCIATEDLG *d) {
        EXPECT_TRUE(d->id_as_edit->isVisible());
        EXPECT_TRUE(d->id_as_assotiations->currentText().startsWith("Text document ("))
            << d->id_as_assotiations->currentText().toStdString();
        WhenActive<TEditTypeForm>([&](TEditTypeForm *f) {
            typeShown = true;
            EXPECT_EQ(f->edt_typename->text(), "txt_file");
            EXPECT_TRUE(f->edt_typename->isReadOnly());
            EXPECT_EQ(f->edt_Type->text(), "Text document");
            EXPECT_EQ(f->edt_open->text().toStdString(), "\"" + program_ + "\" \"%1\"");
            ASSERT_EQ(f->lst_actions->topLevelItemCount(), 1);
            EXPECT_EQ(f->lst_actions->topLevelItem(0)->text(0), "Print it");
            EXPECT_EQ(f->lst_actions->topLevelItem(0)->text(1), "lp \"%1\"");
            EXPECT_TRUE(f->lbl_open->font().bold()); // "open" is the default
            Retype(f->edt_Type, "Plain notes");
            Retype(f->edt_open, edited);
            QTest::keyClick(f->edt_open, Qt::Key_Return);
        });
        // A button's letter clicks it a moment later.
        QTest::keyClick(d->id_as_assotiations->lineEdit(), Qt::Key_E, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return d->id_as_assotiations->currentText().startsWith("Plain notes ("); },
            30000))
            << d->id_as_assotiations->currentText().toStdString();
        QTest::keyClick(d, Qt::Key_Escape);
    });
    w.ExecuteCommand(cm_Associate, 0);
    ASSERT_TRUE(typeShown);
    EXPECT_EQ(Value("txt_file"), "Plain notes");
    EXPECT_EQ(Value("txt_file\\shell\\open\\command"), edited);
    EXPECT_EQ(WinIni("Extensions", "txt"), "\"" + program_ + "\" --edited ^.txt");

    const std::string doc = (leftDir_ / "a.txt").string();
    EXPECT_EQ(ArgumentsOfEnterOn(w, "a.txt"), "--edited\n" + doc + "\n");
}

// Esc leaves the type as it was.
TEST_F(FileTypeTest, EscWritesNothing) {
    Show();
    RunEditType([&](TEditTypeForm *f) {
        Retype(f->edt_Type, "Changed");
        Retype(f->edt_open, "cat");
        QTest::keyClick(f->edt_open, Qt::Key_Escape);
    });
    EXPECT_EQ(Value("txt_file"), "Text document");
    EXPECT_EQ(Value("txt_file\\shell\\open\\command"), "\"" + program_ + "\" \"%1\"");
}

// New...: an action without verb or command is refused in a real box and
// the form stays open; filled, it is written and listed.
TEST_F(FileTypeTest, NewActionNeedsVerbAndCommand) {
    Show();
    UseRealBoxes();
    std::vector<std::string> texts;
    bool actionShown = false;
    RunEditType([&](TEditTypeForm *f) {
        OnEditAction(actionShown, [&](TEdActionForm *a) {
            EXPECT_EQ(a->windowTitle(), "Edit action - txt_file");
            EXPECT_FALSE(a->edt_verb->isReadOnly());
            EXPECT_EQ(QApplication::focusWidget(), a->edt_verb);
            EXPECT_FALSE(a->DdeGroup->isVisible());
            // Nothing, then a verb alone, then a command alone.
            AnswerRealBox(texts, Qt::Key_Return);
            QTest::keyClick(a->edt_verb, Qt::Key_Return);
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_TRUE(a->isVisible());
            QTest::keyClicks(a->edt_verb, "edit");
            AnswerRealBox(texts, Qt::Key_Return);
            QTest::mouseClick(a->btn_OK, Qt::LeftButton);
            ASSERT_EQ(texts.size(), 2u);
            EXPECT_TRUE(a->isVisible());
            Retype(a->edt_verb, "");
            Retype(a->edt_program, "cat -n \"%1\"");
            AnswerRealBox(texts, Qt::Key_Return);
            QTest::keyClick(a->edt_program, Qt::Key_Return);
            ASSERT_EQ(texts.size(), 3u);
            ASSERT_TRUE(Reactivate(a));
            for (const std::string &t : texts)
                EXPECT_EQ(
                    t, "Error, you need to fill out at least the 'Action' and 'Command' fields!");
            EXPECT_FALSE(AssociationKeyExists("txt_file\\shell\\edit"));
            // Alt+A is the verb, Alt+D the description.
            QTest::keyClick(a, Qt::Key_A, Qt::AltModifier);
            ASSERT_EQ(QApplication::focusWidget(), a->edt_verb);
            QTest::keyClicks(a->edt_verb, "edit");
            QTest::keyClick(a, Qt::Key_D, Qt::AltModifier);
            ASSERT_EQ(QApplication::focusWidget(), a->edt_descript);
            QTest::keyClicks(a->edt_descript, "Edit with cat");
            QTest::keyClick(a->edt_descript, Qt::Key_Return);
        });
        QTest::keyClick(f, Qt::Key_N, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return LineOf(f, "edit") != nullptr; }, 30000));
        QTreeWidgetItem *line = LineOf(f, "edit");
        EXPECT_EQ(line->text(0), "Edit with cat");
        EXPECT_EQ(line->text(1), "cat -n \"%1\"");
        QTest::mouseClick(f->btn_cancel, Qt::LeftButton);
    });
    EXPECT_TRUE(actionShown);
    EXPECT_EQ(Value("txt_file\\shell\\edit"), "Edit with cat");
    EXPECT_EQ(Value("txt_file\\shell\\edit\\command"), "cat -n \"%1\"");
    EXPECT_FALSE(AssociationKeyExists("txt_file\\shell\\edit\\ddeexec"));
    // The actions the file context menu reads.
    EXPECT_EQ(AssociationSubkeys("txt_file\\shell"),
              (std::vector<std::string>{"open", "print", "edit"}));
}

// A verb that would name another key of the table is refused.
TEST_F(FileTypeTest, VerbsThatNameOtherKeysAreRefused) {
    Show();
    for (const char *verb : {"a\\b", "[x]"}) {
        bool shown = false;
        OnEditAction(shown, [&](TEdActionForm *a) {
            QTest::keyClicks(a->edt_verb, verb);
            QTest::keyClicks(a->edt_program, "cat");
            QTest::keyClick(a->edt_program, Qt::Key_Return);
            EXPECT_TRUE(a->isVisible()) << verb;
            QTest::keyClick(a, Qt::Key_Escape);
        });
        std::string v;
        EXPECT_FALSE(EditAction(0, "txt_file", v, false));
        EXPECT_TRUE(shown);
    }
    for (const std::string &key : AssociationTableKeys())
        EXPECT_EQ(key.find('['), std::string::npos) << key;
    EXPECT_FALSE(AssociationKeyExists("txt_file\\shell\\a"));
}

// Edit... on a selected line: the verb is fixed, the rest is the stored
// action; with no line selected it edits "open".
TEST_F(FileTypeTest, EditChangesTheSelectedAction) {
    Show();
    bool shown = false, openShown = false;
    RunEditType([&](TEditTypeForm *f) {
        ClickLine(f, LineOf(f, "print"));
        OnEditAction(shown, [&](TEdActionForm *a) {
            EXPECT_EQ(a->edt_verb->text(), "print");
            EXPECT_TRUE(a->edt_verb->isReadOnly());
            EXPECT_EQ(a->edt_descript->text(), "Print it");
            EXPECT_EQ(a->edt_program->text(), "lp \"%1\"");
            EXPECT_EQ(QApplication::focusWidget(), a->edt_descript);
            Retype(a->edt_descript, "Print two");
            Retype(a->edt_program, "lp -n 2 \"%1\"");
            QTest::keyClick(a->edt_program, Qt::Key_Return);
        });
        QTest::keyClick(f, Qt::Key_I, Qt::AltModifier);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return LineOf(f, "print")->text(0) == "Print two"; }, 30000));
        EXPECT_EQ(LineOf(f, "print")->text(1), "lp -n 2 \"%1\"");
        EXPECT_EQ(f->lst_actions->topLevelItemCount(), 1);

        // A changed open command is saved before "open" is edited; entering
        // the Open edit leaves no line selected.
        ASSERT_TRUE(Reactivate(f));
        Retype(f->edt_open, "cat \"%1\"");
        EXPECT_TRUE(f->lst_actions->selectedItems().isEmpty());
        OnEditAction(openShown, [&](TEdActionForm *a) {
            EXPECT_EQ(a->edt_verb->text(), "open");
            EXPECT_EQ(a->edt_program->text(), "cat \"%1\"");
            Retype(a->edt_program, "cat -A \"%1\"");
            QTest::mouseClick(a->btn_OK, Qt::LeftButton);
        });
        QTest::mouseClick(f->btn_edit, Qt::LeftButton);
        EXPECT_EQ(f->edt_open->text(), "cat -A \"%1\"");
        QTest::keyClick(f, Qt::Key_Escape);
    });
    EXPECT_TRUE(shown);
    EXPECT_TRUE(openShown);
    EXPECT_EQ(Value("txt_file\\shell\\print"), "Print two");
    EXPECT_EQ(Value("txt_file\\shell\\print\\command"), "lp -n 2 \"%1\"");
    EXPECT_EQ(Value("txt_file\\shell\\open\\command"), "cat -A \"%1\"");
}

// Remove asks in a real box named after the verb; No keeps the action, Yes
// removes it with its DDE part, and a removed default falls back to "open".
TEST_F(FileTypeTest, RemoveAsksAndDeletesTheWholeAction) {
    Set("txt_file\\shell", "print");
    Set("txt_file\\shell\\print\\ddeexec", "[print(\"%1\")]");
    Set("txt_file\\shell\\print\\ddeexec\\application", "lpr");
    Show();
    UseRealBoxes();
    std::vector<std::string> texts;
    std::string caption;
    RunEditType([&](TEditTypeForm *f) {
        EXPECT_EQ(f->DefaultVerb(), "print");
        EXPECT_TRUE(LineOf(f, "print")->font(0).bold());
        EXPECT_FALSE(f->lbl_open->font().bold());
        // Without a selected line Remove does nothing.
        QTest::mouseClick(f->btn_remove, Qt::LeftButton);
        EXPECT_NE(LineOf(f, "print"), nullptr);
        ClickLine(f, LineOf(f, "print"));
        WhenActive<QMessageBox>([&](QMessageBox *box) {
            caption = StdStr(box->windowTitle());
            texts.push_back(StdStr(box->text()));
            QTest::keyClick(box, Qt::Key_N);
        });
        QTest::keyClick(f, Qt::Key_R, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !texts.empty(); }, 30000));
        QTest::qWait(50); // the answer reaches the handler
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], "Really delete action?");
        EXPECT_NE(LineOf(f, "print"), nullptr);
        EXPECT_TRUE(AssociationKeyExists("txt_file\\shell\\print\\command"));
        AnswerRealBox(texts, Qt::Key_Y);
        QTest::mouseClick(f->btn_remove, Qt::LeftButton);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(LineOf(f, "print"), nullptr);
        EXPECT_TRUE(f->lbl_open->font().bold());
        QTest::keyClick(f, Qt::Key_Escape);
    });
    EXPECT_EQ(caption, "print");
    for (const char *key :
         {"txt_file\\shell\\print", "txt_file\\shell\\print\\command",
          "txt_file\\shell\\print\\ddeexec", "txt_file\\shell\\print\\ddeexec\\application"})
        EXPECT_FALSE(AssociationKeyExists(key)) << key;
    EXPECT_EQ(Value("txt_file\\shell"), "");
    EXPECT_EQ(Value("txt_file\\shell\\open\\command"), "\"" + program_ + "\" \"%1\"");
}

// Set default: the selected line's verb, or "open" with none selected;
// bold shows which.
TEST_F(FileTypeTest, SetDefaultMarksTheDefaultVerb) {
    Show();
    RunEditType([&](TEditTypeForm *f) {
        ClickLine(f, LineOf(f, "print"));
        QTest::keyClick(f, Qt::Key_D, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Value("txt_file\\shell") == "print"; }, 30000));
        EXPECT_TRUE(LineOf(f, "print")->font(0).bold());
        EXPECT_FALSE(f->lbl_open->font().bold());
        // Entering the Open edit leaves no line selected.
        QTest::mouseClick(f->edt_open, Qt::LeftButton);
        EXPECT_TRUE(f->lst_actions->selectedItems().isEmpty());
        QTest::mouseClick(f->BtnSetDefault, Qt::LeftButton);
        EXPECT_EQ(Value("txt_file\\shell"), "");
        EXPECT_FALSE(LineOf(f, "print")->font(0).bold());
        EXPECT_TRUE(f->lbl_open->font().bold());
        ClickLine(f, LineOf(f, "print"));
        QTest::mouseClick(f->BtnSetDefault, Qt::LeftButton);
        QTest::keyClick(f, Qt::Key_Escape);
    });
    // Set default writes at once, whatever ends the form.
    EXPECT_EQ(Value("txt_file\\shell"), "print");
}

// The DDE box of "Edit action" shows and hides its group, and what the
// group holds is stored as data of the action (absent fields are no keys).
TEST_F(FileTypeTest, DdeBoxShowsAndHidesTheGroup) {
    Show();
    bool shown = false;
    OnEditAction(shown, [&](TEdActionForm *a) {
        EXPECT_FALSE(a->DdeGroup->isVisible());
        const int small = a->height();
        ClickBox(a->Check_Use_DDE);
        EXPECT_TRUE(a->DdeGroup->isVisible());
        EXPECT_GT(a->height(), small);
        QTest::keyClick(a, Qt::Key_U, Qt::AltModifier); // the box's letter
        EXPECT_TRUE(QTest::qWaitFor([&] { return !a->DdeGroup->isVisible(); }, 30000));
        EXPECT_FALSE(a->Check_Use_DDE->isChecked());
        EXPECT_FALSE(a->DdeGroup->isVisible());
        EXPECT_EQ(a->height(), small);
        ClickBox(a->Check_Use_DDE);
        QTest::keyClicks(a->edt_verb, "view");
        QTest::keyClicks(a->edt_program, "less");
        QTest::keyClicks(a->edt_DDE_Message, "[open(\"%1\")]");
        QTest::keyClicks(a->edt_DDE_App, "viewer");
        QTest::keyClicks(a->edt_DDE_Topic, "system");
        QTest::keyClick(a->edt_DDE_Topic, Qt::Key_Return);
    });
    std::string verb;
    ASSERT_TRUE(EditAction(0, "txt_file", verb, false));
    EXPECT_TRUE(shown);
    EXPECT_EQ(verb, "view");
    const std::string dde = "txt_file\\shell\\view\\ddeexec";
    EXPECT_EQ(Value(dde), "[open(\"%1\")]");
    EXPECT_EQ(Value(dde + "\\application"), "viewer");
    EXPECT_EQ(Value(dde + "\\topic"), "system");
    EXPECT_FALSE(AssociationKeyExists(dde + "\\ifexec"));

    // Read back: the box is ticked and the group filled; untick and OK
    // removes the DDE part.
    shown = false;
    OnEditAction(shown, [&](TEdActionForm *a) {
        EXPECT_TRUE(a->Check_Use_DDE->isChecked());
        EXPECT_TRUE(a->DdeGroup->isVisible());
        EXPECT_EQ(a->edt_DDE_App->text(), "viewer");
        EXPECT_EQ(a->edt_DDE_App_NotRunning->text(), "");
        ClickBox(a->Check_Use_DDE);
        QTest::mouseClick(a->btn_OK, Qt::LeftButton);
    });
    ASSERT_TRUE(EditAction(0, "txt_file", verb, false));
    EXPECT_TRUE(shown);
    EXPECT_FALSE(AssociationKeyExists(dde));
    EXPECT_FALSE(AssociationKeyExists(dde + "\\application"));
    EXPECT_EQ(Value("txt_file\\shell\\view\\command"), "less");
}

// The DDE box beside the open command edits "open" with the DDE part
// asked for; a cancelled edit leaves it clear, and clearing it removes the
// DDE part on OK.
TEST_F(FileTypeTest, OpenCommandDdeBox) {
    Show();
    bool shown = false, cancelled = false;
    RunEditType([&](TEditTypeForm *f) {
        EXPECT_FALSE(f->chk_DDE->isChecked());
        OnEditAction(cancelled, [&](TEdActionForm *a) { QTest::keyClick(a, Qt::Key_Escape); });
        ClickBox(f->chk_DDE);
        EXPECT_FALSE(f->chk_DDE->isChecked());
        OnEditAction(shown, [&](TEdActionForm *a) {
            EXPECT_EQ(a->edt_verb->text(), "open");
            EXPECT_TRUE(a->Check_Use_DDE->isChecked());
            EXPECT_TRUE(a->DdeGroup->isVisible());
            EXPECT_EQ(QApplication::focusWidget(), a->edt_DDE_Message);
            QTest::keyClicks(a->edt_DDE_Message, "[open(\"%1\")]");
            QTest::keyClick(a->edt_DDE_Message, Qt::Key_Return);
        });
        ASSERT_TRUE(Reactivate(f));
        QTest::keyClick(f, Qt::Key_E, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return Value("txt_file\\shell\\open\\ddeexec") == "[open(\"%1\")]"; }, 30000));
        EXPECT_TRUE(f->chk_DDE->isChecked());
        ClickBox(f->chk_DDE);
        QTest::mouseClick(f->btn_OK, Qt::LeftButton);
    });
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(AssociationKeyExists("txt_file\\shell\\open\\ddeexec"));
    EXPECT_EQ(Value("txt_file\\shell\\open\\command"), "\"" + program_ + "\" \"%1\"");
}

// ">>" chooses a program in the Open dialog: it becomes the command's first
// word, with the file appended as "%1" unless DDE is on; a file that is no
// program is refused.
TEST_F(FileTypeTest, ProgramButtonsChooseAProgram) {
    Show();
    UseRealBoxes();
    real_.program = program_;
    const std::string quoted = "\"" + program_ + "\"";
    RunEditType([&](TEditTypeForm *f) {
        QTest::mouseClick(f->btn_open, Qt::LeftButton);
        EXPECT_EQ(f->edt_open->text().toStdString(), quoted + " \"%1\"");
        bool shown = false;
        OnEditAction(shown, [&](TEdActionForm *a) {
            QTest::mouseClick(a->btm_ProgramSearch, Qt::LeftButton);
            EXPECT_EQ(a->edt_program->text().toStdString(), quoted + " \"%1\"");
            ClickBox(a->Check_Use_DDE);
            QTest::mouseClick(a->btm_ProgramSearch, Qt::LeftButton);
            EXPECT_EQ(a->edt_program->text().toStdString(), quoted);
            // Not a program: a message, the command stays.
            real_.program = (leftDir_ / "a.txt").string();
            std::vector<std::string> texts;
            AnswerRealBox(texts, Qt::Key_Return);
            QTest::mouseClick(a->btm_ProgramSearch, Qt::LeftButton);
            EXPECT_EQ(texts.size(), 1u);
            EXPECT_EQ(a->edt_program->text().toStdString(), quoted);
            // Cancelled: nothing changes.
            real_.program.clear();
            QTest::mouseClick(a->btm_ProgramSearch, Qt::LeftButton);
            EXPECT_EQ(a->edt_program->text().toStdString(), quoted);
            QTest::keyClick(a, Qt::Key_Escape);
        });
        QTest::mouseClick(f->btn_new, Qt::LeftButton);
        EXPECT_TRUE(shown);
        QTest::keyClick(f->edt_open, Qt::Key_Return);
    });
    EXPECT_EQ(real_.opened.size(), 5u);
    EXPECT_EQ(Value("txt_file\\shell\\open\\command"), quoted + " \"%1\"");
    // What the table names starts as an argument list with the file as one
    // word.
    const std::string doc = (leftDir_ / "a.txt").string();
    EXPECT_EQ(AssociatedCommand(doc, "open"), (std::vector<std::string>{program_, doc}));
}

// The Edit type button is there only where file types are: in the
// settings-file-only mode it is hidden, and on a typed command it does
// nothing.
TEST_F(FileTypeTest, EditTypeOnlyForFileTypes) {
    Show();
    TASSOCIATEDLG notebook(nullptr, "", false, false, true);
    notebook.show();
    notebook.FormShow();
    EXPECT_FALSE(notebook.id_as_edit->isVisible());
    TASSOCIATEDLG d(nullptr, "txt", true, true, false);
    d.show();
    d.FormShow();
    EXPECT_TRUE(d.id_as_edit->isVisible());
    d.id_as_assotiations->setEditText("cat");
    QTest::mouseClick(d.id_as_edit, Qt::LeftButton);
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_EQ(dynamic_cast<TEditTypeForm *>(w), nullptr);
    EXPECT_EQ(d.id_as_assotiations->currentText(), "cat");
}

} // namespace filetypetest
