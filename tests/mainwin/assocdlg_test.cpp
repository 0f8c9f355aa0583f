// Files -> Associate With: the program chosen in the real dialog is what
// Enter starts for the extension (with the file as one argument, no shell),
// what the association table names and what the desktop's own tool
// (`xdg-mime query default`) answers, all in private XDG folders.
#include "assocfixture.h"

#include "mainwin/cmdnumbers.h"
#include "shared/widgets/testutil.h"

#include "../testutil/sandbox.h"

#include "mainwin/editors/assocdlg.h"
#include "mainwin/editors/editors.h"
#include "platform/core/assoc.h"
#include "platform/core/mimeapps.h"
#include "shared/widgets/dialogprovider.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class AssociateTest : public AssociationSandboxTest {
  protected:
    std::string XdgMimeDefault(const std::string &mime) {
        return qvtest::Shell("XDG_CURRENT_DESKTOP= DE= xdg-mime query default '" + mime +
                             "' 2>/dev/null");
    }
    // Opens Files -> Associate With on the caret file and lets `act` work
    // the dialog; the dialog's result as the command saw it is not visible,
    // so callers check the files.
    void RunAssociate(TQORVANMAIN &w, std::function<void(TASSOCIATEDLG *)> act) {
        bool shown = false;
        WhenShown<TASSOCIATEDLG>([&](TASSOCIATEDLG *d) {
            shown = true;
            act(d);
        });
        w.ExecuteCommand(cm_Associate, 0);
        EXPECT_TRUE(shown);
    }
};

TEST_F(AssociateTest, TheChosenProgramIsWhatEnterAndTheDesktopUse) {
    TQORVANMAIN &w = ShowLeft();
    SetPanelCaret(LeftSide, IndexOf(LeftSide, "a.txt"));
    // xdg-mime itself takes only the first word of a desktop entry's Exec
    // when it checks that the program is there, so a program path with
    // blanks is never its answer: this one has none.
    fs::create_directories(root_ / "tools");
    fs::copy_file(bin_ / "show args", root_ / "tools" / "show-args");
    const std::string program = (root_ / "tools" / "show-args").string();
    RunAssociate(w, [&](TASSOCIATEDLG *d) {
        EXPECT_EQ(d->id_as_extension->currentText(), "txt");
        EXPECT_EQ(d->id_as_assotiations->currentText(), "");
        QLineEdit *edit = d->id_as_assotiations->lineEdit();
        edit->setFocus();
        QTest::keyClicks(edit, QString::fromStdString("\"" + program + "\" --from-qv"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_TRUE(dialogs_.asked.empty()) << dialogs_.asked.front().text;
    // The settings file's entry, the table's type and the desktop's default.
    EXPECT_EQ(WinIni("Extensions", "txt"), program + " --from-qv ^.txt");
    std::string type, command;
    ASSERT_TRUE(AssociationValue(".txt", "", type));
    EXPECT_EQ(type, "txt_file");
    ASSERT_TRUE(AssociationValue("txt_file\\shell\\open\\command", "", command));
    EXPECT_EQ(command, program + " --from-qv \"%1\"");
    const std::string id = XdgMimeDefault("text/plain");
    EXPECT_EQ(id.rfind("quorvane-show-args-", 0), 0u) << id;
    const std::string entry = qvtest::ReadFile((root_ / "xdg-data" / "applications" / id).string());
    EXPECT_NE(entry.find("Exec=" + program + " --from-qv %f\n"), std::string::npos) << entry;

    // Enter on the file starts the program with the file as one argument.
    const std::string doc = (leftDir_ / "a.txt").string();
    EXPECT_EQ(AssociatedCommand(doc, "open"),
              (std::vector<std::string>{program, "--from-qv", doc}));
    EXPECT_EQ(ArgumentsOfEnterOn(w, "a.txt"), "--from-qv\n" + doc + "\n");
}

// Choosing "(none)" takes the association back everywhere; the desktop's
// defaults of other programs stay.
TEST_F(AssociateTest, NoneRemovesTheAssociation) {
    TQORVANMAIN &w = ShowLeft();
    SetPanelCaret(LeftSide, IndexOf(LeftSide, "a.txt"));
    const std::string program = (bin_ / "show args").string();
    RunAssociate(w, [&](TASSOCIATEDLG *d) {
        d->id_as_assotiations->setEditText(QString::fromStdString("\"" + program + "\""));
        QTest::mouseClick(d->Ok, Qt::LeftButton);
    });
    ASSERT_NE(WinIni("Extensions", "txt"), "");
    ASSERT_NE(DesktopDefaultOf("text/plain"), "");
    SetPanelCaret(LeftSide, IndexOf(LeftSide, "a.txt"));
    RunAssociate(w, [&](TASSOCIATEDLG *d) {
        // The stored association is shown (as the table's file type); the
        // list's first entry means none.
        EXPECT_TRUE(d->id_as_assotiations->currentText().startsWith("txt file (\""))
            << d->id_as_assotiations->currentText().toStdString();
        d->id_as_assotiations->setCurrentIndex(0);
        EXPECT_EQ(d->id_as_assotiations->currentText(), "(none)");
        QTest::mouseClick(d->Ok, Qt::LeftButton);
    });
    EXPECT_EQ(WinIni("Extensions", "txt"), "");
    // The extension is the MIME database's again.
    std::string type;
    ASSERT_TRUE(AssociationValue(".txt", "", type));
    EXPECT_EQ(type, "text/plain");
    EXPECT_EQ(DesktopDefaultOf("text/plain"), "");
}

// What is refused, and how the dialog says it.
TEST_F(AssociateTest, RefusedAndMissingProgramsKeepTheDialogOpen) {
    TASSOCIATEDLG d(nullptr, "exe", true, true, false);
    d.show();
    d.FormShow();
    d.id_as_assotiations->setEditText(QString::fromStdString((bin_ / "show args").string()));
    // A program cannot get a program.
    for (const char *ext : {"exe", "COM", ".bat", "pif", "lnk"}) {
        dialogs_.asked.clear();
        EXPECT_FALSE(d.SaveAssociation(ext)) << ext;
        ASSERT_EQ(dialogs_.asked.size(), 1u) << ext;
        EXPECT_EQ(dialogs_.asked[0].text, "A program cannot be associated with another program!");
    }
    // A mask: only a beep.
    dialogs_.asked.clear();
    EXPECT_FALSE(d.SaveAssociation("t*t"));
    EXPECT_TRUE(dialogs_.asked.empty());
    // No program by that name.
    for (const std::string &text :
         {std::string("no-such-program-anywhere -x"), (root_ / "nothing" / "here").string(),
          (leftDir_ / "a.txt").string()}) {
        dialogs_.asked.clear();
        d.id_as_assotiations->setEditText(QString::fromStdString(text));
        EXPECT_FALSE(d.SaveAssociation("txt")) << text;
        ASSERT_EQ(dialogs_.asked.size(), 1u) << text;
        EXPECT_EQ(dialogs_.asked[0].text, "Program not found!");
    }
    EXPECT_EQ(WinIni("Extensions", "txt"), "");
    EXPECT_FALSE(d.Saved());
    // Esc with nothing stored is Cancel.
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_EQ(d.ModalResult(), mrCancel);
}

// An unquoted path with blanks: the shortest prefix that names a program is
// the program, the rest its parameters; from the configuration notebook
// programs may be associated and only the main settings file is written.
TEST_F(AssociateTest, ProgramsAreFoundByTheirPathPrefix) {
    const struct {
        std::string text;
        std::string program;
        std::vector<std::string> params;
    } cases[] = {
        {(bin_ / "show args").string() + " -a \"b c\"",
         (bin_ / "show args").string(),
         {"-a", "b c"}},
        {"\"" + (bin_ / "show args").string() + "\" %1", (bin_ / "show args").string(), {"%1"}},
        {"cat -n", qvtest::Shell("command -v cat"), {"-n"}},
        {"  cat", qvtest::Shell("command -v cat"), {}},
    };
    for (const auto &c : cases) {
        std::string program;
        std::vector<std::string> params;
        ASSERT_TRUE(FindAssociationProgram(c.text, program, params)) << c.text;
        EXPECT_EQ(program, c.program) << c.text;
        EXPECT_EQ(params, c.params) << c.text;
    }
    setenv("QV_TOOLS", bin_.c_str(), 1);
    std::string program;
    std::vector<std::string> params;
    EXPECT_TRUE(FindAssociationProgram("%QV_TOOLS%/show args", program, params));
    unsetenv("QV_TOOLS");
    EXPECT_EQ(program, (bin_ / "show args").string());

    TASSOCIATEDLG d(nullptr, "", false, false, true);
    d.show();
    d.FormShow();
    d.id_as_assotiations->setEditText("cat");
    EXPECT_TRUE(d.SaveAssociation("exe"));
    EXPECT_EQ(WinIni("Extensions", "exe"), "");
    EXPECT_EQ(Crudini("Extensions", "exe"), qvtest::Shell("command -v cat") + " ^.exe");
    EXPECT_FALSE(fs::exists(root_ / "xdg-config" / "mimeapps.list"));
    // Cancel after a stored association still reports it.
    QTest::mouseClick(d.Cancel, Qt::LeftButton);
    EXPECT_EQ(d.ModalResult(), mrOk);
}

// Typing another extension after changing the association asks in the
// real question box whether to keep the change, naming the extension it
// was for.
TEST_F(AssociateTest, SwitchingExtensionsAsksToSaveTheChange) {
    ShowLeft();
    WidgetsDialogProvider real;
    SetDialogProvider(&real);
    const std::string cat = qvtest::Shell("command -v cat");
    TASSOCIATEDLG d(nullptr, "txt", true, true, false);
    d.show();
    d.FormShow();
    d.id_as_assotiations->setEditText("cat");
    std::vector<std::string> texts;
    AnswerRealBox(texts, Qt::Key_Y);
    d.id_as_extension->setEditText("png");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "The association for the extension .txt was changed. Save?");
    EXPECT_EQ(WinIni("Extensions", "txt"), cat + " ^.txt");
    EXPECT_TRUE(d.Saved());
    // No change since: switching back asks nothing and shows the stored one.
    d.id_as_extension->setEditText("txt");
    EXPECT_EQ(texts.size(), 1u);
    EXPECT_EQ(d.id_as_assotiations->currentText().toStdString(), cat);
    // Changed again and No: nothing is written.
    d.id_as_assotiations->setEditText("cat -n");
    AnswerRealBox(texts, Qt::Key_N);
    d.id_as_extension->setEditText("png");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(WinIni("Extensions", "txt"), cat + " ^.txt");
    EXPECT_EQ(WinIni("Extensions", "png"), "");
    SetDialogProvider(&dialogs_);
}

} // namespace
