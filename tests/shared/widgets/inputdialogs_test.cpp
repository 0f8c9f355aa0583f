// Input dialogs: answers, copy-back, tree button, check boxes, drive chooser,
// history lists in the settings file, and the geometry of every dialog kind.
#include "shared/widgets/chedtbox.h"
#include "shared/widgets/combodlg.h"
#include "shared/widgets/dlgservices.h"
#include "shared/widgets/drivedl.h"
#include "shared/widgets/extmsgdl.h"
#include "shared/widgets/inpcombo.h"
#include "shared/widgets/stdtreed.h"

#include "platform/core/drives.h"
#include "platform/core/profile.h"
#include "shared/startenv.h"
#include "testutil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Stands in for the directory tree, the file browser and the template editor: it answers at once
// with fixed values and records what it was asked, so a test can check both directions.
class FakeServices : public DialogServices {
  public:
    std::string treeStart, treeAnswer = "c:\\chosen";
    // False plays a cancelled tree. The answer is still filled in then, so a caller that ignored
    // the return value would be caught.
    bool treeOk = true;
    // Drive numbers count from 0 for a, so 2 is c. An empty list allows every drive.
    std::vector<int> allowed;
    std::vector<std::string> defined;
    bool ChooseDirectory(QWidget *, const std::string &start, std::string &chosen) override {
        treeStart = start;
        chosen = treeAnswer;
        return treeOk;
    }
    bool IsDriveAllowed(int drive) override {
        return allowed.empty() || std::find(allowed.begin(), allowed.end(), drive) != allowed.end();
    }
    std::string browseFilter;
    bool BrowseForFile(QWidget *, const std::string &filter, std::string &chosen) override {
        browseFilter = filter;
        chosen = "c:\\picked.txt";
        return true;
    }
    bool DefineSearchTemplate(QWidget *, const std::string &name) override {
        defined.push_back(name);
        return true;
    }
};

// Points the program's settings path at a file of the test's own and installs the fake services,
// then puts the path back and removes the services afterwards.
class InputDialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        // gtest makes a new fixture object for each test, so the counter is static to live on
        // between them. The names input1.ini, input2.ini and so on keep one test's history out of
        // the next.
        static int n = 0;
        ini = TestDir() + "/config/input" + std::to_string(++n) + ".ini";
        savedIni = MainIniPath;
        MainIniPath = ini;
        SetDialogServices(&services);
    }
    void TearDown() override {
        // The services are a member of this fixture and die with it, so the program must let go of
        // the pointer first.
        SetDialogServices(nullptr);
        MainIniPath = savedIni;
    }
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before a dialog reads it. Earlier content is replaced.
    void WriteIni(const std::string &text) { std::ofstream(ini) << text; }
    // Reads the file afresh on each call, so the tests compare what was really stored and not a
    // list held in memory.
    std::vector<std::string> History() { return ReadHistoryList("Selection", ini); }

    std::string ini, savedIni;
    FakeServices services;
};

} // namespace

// Cancel answers 2 and the edited text is thrown away; the caller's string changes only with OK.
TEST_F(InputDialogs, InputLineCancelKeepsTheText) {
    std::string text = "old";
    WhenShown<TSTDTREEDLG>([](TSTDTREEDLG *d) {
        d->InputLine->setText("abc");
        QTest::keyClick(d->InputLine, Qt::Key_Escape);
    });
    EXPECT_EQ(ShowInputLinePlain(0, "Caption", "Prompt", text), 2);
    EXPECT_EQ(text, "old");
}

// A proposed path longer than any old limit (and than Qt's default of 32767
// characters) stays whole in every input dialog, and what the user types
// behind it arrives as well: a cut path would name another file.
TEST_F(InputDialogs, LongTextsComeBackWhole) {
    std::string longPath = "c:\\";
    // Each round adds its own offset, so no two parts are alike and a lost piece cannot go
    // unnoticed. A late round is 16 bytes but only 14 characters, as the two accented letters take
    // two bytes each; 40000 bytes therefore still give over 34000 characters, more than the 32767
    // that matter.
    while (longPath.size() < 40000)
        longPath += "d\xc3\xa9j\xc3\xa0 vu " + std::to_string(longPath.size()) + "\\";
    const std::string typed = "end.txt";
    // Types behind the proposed text and confirms, in the dialog's own field.
    auto typeAndOk = [&](QLineEdit *field, QPushButton *ok) {
        // Checked before typing, so a text cut on its way into the field is told apart from one
        // cut on its way out.
        EXPECT_EQ(field->text().toStdString(), longPath);
        field->setFocus();
        // End drops any selection and puts the cursor behind the text; otherwise the typed
        // characters could replace the proposal instead of following it.
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, QString::fromStdString(typed));
        ok->click();
    };
    struct Case {
        const char *name;
        // Runs one kind of dialog on the given text and returns its answer; the text is changed in
        // place.
        std::function<int(std::string &)> ask;
    } cases[] = {
        {"input line",
         [&](std::string &text) {
             WhenShown<TSTDTREEDLG>([&](TSTDTREEDLG *d) { typeAndOk(d->InputLine, d->OK); });
             return ShowInputLine(0, "c", "p", text, true, false, true, 0);
         }},
        {"input with options",
         [&](std::string &text) {
             bool one = false, two = false;
             WhenShown<TCheckEditBox>([&](TCheckEditBox *d) { typeAndOk(d->Edit1, d->BtnOK); });
             return ShowInputWithTwoOptions(0, "p", "c", "&One", "&Two", one, two, text, true);
         }},
        {"target and file types",
         [&](std::string &text) {
             std::string types;
             uint16_t options = 0;
             WhenShown<TInpComboDlg>([&](TInpComboDlg *d) {
                 // The types field gets the long path too, and before typeAndOk, because that one
                 // already presses OK.
                 d->ComboEdit->setEditText(QString::fromStdString(longPath));
                 typeAndOk(d->InputLine, d->OK);
             });
             int r = ShowInputCombo(0, "c", "t", "p", text, types, options, true);
             EXPECT_EQ(types, longPath);
             return r;
         }},
        {"selection with templates",
         [&](std::string &text) {
             WhenShown<TCOMBOINPUT>(
                 [&](TCOMBOINPUT *d) { typeAndOk(d->ComboEdit->lineEdit(), d->OK); });
             return ShowTemplateInput(0, "c", "p", "", "", text, "Selection", "searches", ini);
         }},
    };
    for (const Case &c : cases) {
        std::string text = longPath;
        EXPECT_EQ(c.ask(text), 1) << c.name;
        // The sizes come first: a short number shows a cut at once, where the comparison below
        // would print two texts of 40000 bytes.
        EXPECT_EQ(text.size(), longPath.size() + typed.size()) << c.name;
        EXPECT_EQ(text, longPath + typed) << c.name;
    }
}

// The tree is started with the directory part only, "c:\no such dir", which need not exist. The
// mask "*.txt" is set aside and put behind whatever directory comes back.
TEST_F(InputDialogs, TreeKeepsTheMaskBehindTheChosenDirectory) {
    std::string text = "c:\\no such dir\\*.txt";
    WhenShown<TSTDTREEDLG>([](TSTDTREEDLG *d) {
        EXPECT_TRUE(d->id_calltree->isVisible());
        // F10 in the input field does the same as a click on the tree button.
        QTest::keyClick(d->InputLine, Qt::Key_F10);
        d->OK->click();
    });
    EXPECT_EQ(ShowInputLineTree(0, "c", "p", text), 1);
    EXPECT_EQ(services.treeStart, "c:\\no such dir");
    EXPECT_EQ(text, "/chosen/*.txt"); // the field shows what the tree chose as a Linux path

    // Cancelled tree: nothing changes.
    services.treeOk = false;
    // The text must come back exactly as it was, still in its drive letter form, because a
    // cancelled tree does not touch the field.
    text = "c:\\x";
    WhenShown<TSTDTREEDLG>([](TSTDTREEDLG *d) {
        d->id_calltree->click();
        d->OK->click();
    });
    EXPECT_EQ(ShowInputLineTree(0, "c", "p", text), 1);
    EXPECT_EQ(text, "c:\\x");
}

// The ">>" button and the Tree buttons of the other input dialogs ask the
// installed services.
TEST_F(InputDialogs, BrowseAndTreeButtonsAskTheServices) {
    std::string text = "old";
    WhenShown<TSTDTREEDLG>([](TSTDTREEDLG *d) {
        EXPECT_TRUE(d->BrowseButton->isVisible());
        d->BrowseButton->click();
        d->OK->click();
    });
    EXPECT_EQ(ShowInputLineOptions(0, "c", "p", text, false, false, true), 1);
    EXPECT_EQ(services.browseFilter, "*.*");
    // The picked file replaces the whole text and keeps the form the service gave it, unlike the
    // directory from the tree, which is shown as a Linux path.
    EXPECT_EQ(text, "c:\\picked.txt");

    text = "c:\\start";
    bool b1 = false, b2 = false;
    WhenShown<TCheckEditBox>([](TCheckEditBox *d) {
        // There is no mask behind "c:\start", so the result is the bare directory.
        d->BtnTree->click();
        d->BtnOK->click();
    });
    EXPECT_EQ(ShowInputWithTwoOptions(0, "p", "c", "one", "two", b1, b2, text, true), 1);
    EXPECT_EQ(services.treeStart, "c:\\start");
    EXPECT_EQ(text, "/chosen");

    std::string combo;
    uint16_t options = 0;
    text = "c:\\from";
    WhenShown<TInpComboDlg>([](TInpComboDlg *d) {
        d->id_calltree->click();
        d->OK->click();
    });
    EXPECT_EQ(ShowInputCombo(0, "c", "t", "p", text, combo, options, true), 1);
    EXPECT_EQ(services.treeStart, "c:\\from");
    EXPECT_EQ(text, "/chosen");
}

// The directory is 305 bytes long and ends in a two-byte character, so a cut at some fixed length,
// or in the middle of that character, would show in treeStart.
TEST_F(InputDialogs, TreeStartsFromTheWholeLongPath) {
    std::string dir = "c:\\" + std::string(300, 'd') + "\xc3\xa9";
    std::string text = dir + "\\*.txt";
    // Called directly, without a dialog around it. The checks below make sense only if a directory
    // was chosen, hence the ASSERT.
    ASSERT_TRUE(ChooseDirectoryForInput(nullptr, text, true));
    EXPECT_EQ(services.treeStart, dir);
    EXPECT_EQ(text, "/chosen/*.txt"); // the field shows what the tree chose as a Linux path
}

TEST_F(InputDialogs, PlainInputHidesTreeAndBrowseAndPasswordHidesText) {
    std::string text = "secret";
    WhenShown<TSTDTREEDLG>([](TSTDTREEDLG *d) {
        EXPECT_FALSE(d->id_calltree->isVisible());
        EXPECT_FALSE(d->BrowseButton->isVisible());
        EXPECT_EQ(d->InputLine->echoMode(), QLineEdit::Password);
        QTest::keyClick(d->InputLine, Qt::Key_F10); // no tree: nothing
        d->OK->click();
    });
    EXPECT_EQ(ShowPasswordInput(0, "c", "p", text), 1);
    // Still the initial empty string, so F10 did not reach the tree service.
    EXPECT_EQ(services.treeStart, "");
    EXPECT_EQ(text, "secret");
}

// The check box and the text follow different rules: the state of the box comes back even when the
// answer is 2, the edited text does not.
TEST_F(InputDialogs, CheckBoxStatesReturnAlsoAfterCancel) {
    bool state = false;
    std::string text = "t";
    WhenShown<TCheckEditBox>([](TCheckEditBox *d) {
        // The variant with one option uses the same dialog class as the one with two, so the
        // controls it does not need must be hidden.
        EXPECT_FALSE(d->CheckBox2->isVisible());
        EXPECT_FALSE(d->BtnTree->isVisible());
        d->CheckBox1->click();
        d->Edit1->setText("changed");
        d->BtnCancel->click();
    });
    EXPECT_EQ(ShowInputWithOption(0, "Prompt", "Caption", "&Option", state, text, false), 2);
    EXPECT_TRUE(state);
    EXPECT_EQ(text, "t");
}

TEST_F(InputDialogs, DriveChooserOffersAllowedDrivesThatExist) {
    services.allowed = {2, 3}; // c and d
    // Worked out on the machine that runs the test, since drive d may or may not exist there. Only
    // drives that are both allowed and present are expected, in the order of their numbers.
    std::vector<std::string> expected;
    for (int d : services.allowed)
        if (DriveType(d) != DRIVE_UNKNOWN)
            expected.push_back(DriveEntryText(static_cast<char>('a' + d)));
    std::vector<std::string> offered;
    WhenShown<TDRIVEDLG>([&](TDRIVEDLG *d) {
        for (int i = 0; i < d->id_drivedlgchoose->count(); ++i)
            offered.push_back(d->id_drivedlgchoose->itemText(i).toStdString());
        // Enter without moving takes the drive that was already selected, which is the letter
        // passed in.
        QTest::keyClick(d->id_drivedlgchoose, Qt::Key_Return);
    });
    char letter = 'c';
    EXPECT_EQ(ChooseOtherDrive(letter), 1);
    EXPECT_EQ(offered, expected);
    EXPECT_EQ(letter, 'c');
    // The entry shows the letter in lower case whichever way it was given.
    EXPECT_EQ(DriveEntryText('Q'), "[-q-]");
}

TEST_F(InputDialogs, HistoryMovesAChosenTextToTheTop) {
    WriteIni("[Selection]\n0=A\n1=B\n2=C\n");
    std::string text, combo;
    // Starts at 7 so that the 0 checked below must have been written by the dialog.
    uint16_t options = 7;
    WhenShown<TInpComboDlg>([](TInpComboDlg *d) {
        EXPECT_EQ(d->ComboEdit->count(), 3);
        // The history fills the list, but the field starts with the caller's text, which is empty
        // here, and not with the newest entry.
        EXPECT_TRUE(d->ComboEdit->currentText().isEmpty());
        d->ComboEdit->setEditText("B");
        d->OK->click();
    });
    EXPECT_EQ(ShowInputCombo(0, "c", "Types:", "p", text, combo, options, false), 1);
    EXPECT_EQ(options, 0);
    EXPECT_EQ(combo, "B");
    // B is moved and not added a second time: A, B, C becomes B, A, C.
    EXPECT_EQ(History(), (std::vector<std::string>{"B", "A", "C"}));
}

// The list holds 20 entries. The new text takes place 0, h0 to h18 each move down one place, and
// h19 falls off the end.
TEST_F(InputDialogs, FullHistoryDropsTheOldest) {
    std::string content = "[Selection]\n";
    for (int i = 0; i < 20; ++i)
        content += std::to_string(i) + "=h" + std::to_string(i) + "\n";
    WriteIni(content);
    StoreHistoryText("Selection", ini, "new", History());
    auto h = History();
    ASSERT_EQ(h.size(), 20u);
    EXPECT_EQ(h[0], "new");
    EXPECT_EQ(h[1], "h0");
    EXPECT_EQ(h[19], "h18");
}

// Reading a value from a settings file strips one pair of quotes around it. A text that has quotes
// of its own is therefore written with a second pair, so that one pair is left after reading.
TEST_F(InputDialogs, QuotedTextsSurviveTheSettingsFile) {
    WriteIni("[Selection]\n0=A\n");
    std::string text, combo;
    uint16_t options;
    WhenShown<TInpComboDlg>([](TInpComboDlg *d) {
        d->ComboEdit->setEditText("\"my files.txt\"");
        d->OK->click();
    });
    ASSERT_EQ(ShowInputCombo(0, "c", "t", "p", text, combo, options, false), 1);
    EXPECT_EQ(GetPrivateProfileString("Selection", "0", "", ini), "\"my files.txt\"");
    // Reads the raw file past the profile functions, which would hide the outer pair of quotes.
    std::ifstream in(ini);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(all.find("0=\"\"my files.txt\"\""), std::string::npos) << all;

    // Moving down one place keeps the quotes too.
    StoreHistoryText("Selection", ini, "next", History());
    // Every entry that moves is read and written again, so a pair lost on the way would be missing
    // here, one place further down.
    EXPECT_EQ(History(), (std::vector<std::string>{"next", "\"my files.txt\"", "A"}));
}

// A text starting with ">" refers to a template and is no selection of its own; an empty text is
// no entry either. Both leave the list as it was.
TEST_F(InputDialogs, TemplateReferencesAreReturnedButNotStored) {
    WriteIni("[Selection]\n0=A\n");
    StoreHistoryText("Selection", ini, ">Pictures", History());
    StoreHistoryText("Selection", ini, "", History());
    EXPECT_EQ(History(), (std::vector<std::string>{"A"}));
}

// A template's name is what stands before "_SearchFor", in any letter case. It is left out when
// the eleventh field of its flags is 1, as for Letters. Flags with fewer fields (Pictures), a 0
// there (Plain) or an empty field (Empty) keep it, and a key with nothing before the underscore
// names no template.
TEST_F(InputDialogs, TemplateListLeavesOutTextSearches) {
    WriteIni("[searches]\n"
             "Pictures_SearchFor=*.png\nPictures_SearchFlags=0|0|0\n"
             "Letters_SearchFor=*.txt\nLetters_SearchFlags=1|2|3|4|5|6|7|8|9|10|1\n"
             "Plain_searchfor=*.c\nPlain_SearchFlags=1|2|3|4|5|6|7|8|9|10|0\n"
             "Empty_SearchFor=*\nEmpty_SearchFlags=1|2|3|4|5|6|7|8|9|10|\n"
             "_SearchFor=x\nOther=1\n");
    EXPECT_EQ(TemplateNames(), (std::vector<std::string>{"Pictures", "Plain", "Empty"}));
}

// Unlike the plain input line, this dialog hands back and stores the typed text even when it
// answers 2.
TEST_F(InputDialogs, TemplateInputRecordsTheTextEvenWhenCancelled) {
    WriteIni("[Selection]\n0=*.c\n[searches]\nPictures_SearchFor=*.png\n");
    std::string text = "*.h";
    WhenShown<TCOMBOINPUT>([](TCOMBOINPUT *d) {
        // The caller's text wins over the newest history entry, which is "*.c".
        EXPECT_EQ(d->ComboEdit->currentText().toStdString(), "*.h");
        ASSERT_EQ(d->ListPredefined->count(), 1);
        d->ComboEdit->setEditText("*.txt");
        d->Cancel->click();
    });
    EXPECT_EQ(ShowTemplateInput(0, "Specify file type", "Specify file type", "", "&Define...", text,
                                "Selection", "searches", ini),
              2);
    EXPECT_EQ(text, "*.txt");
    EXPECT_EQ(History(), (std::vector<std::string>{"*.txt", "*.c"}));

    // Choosing a template gives ">" and its name, which is not stored.
    WhenShown<TCOMBOINPUT>([](TCOMBOINPUT *d) {
        QListWidgetItem *item = d->ListPredefined->item(0);
        d->ListPredefined->setCurrentItem(item);
        // The list's signals are raised directly, so the test does not depend on where the row is
        // drawn. The click selects the template, the button then defines that one, and the double
        // click confirms the dialog without OK.
        emit d->ListPredefined->itemClicked(item);
        d->DefineButton->click();
        emit d->ListPredefined->itemDoubleClicked(item);
    });
    EXPECT_EQ(ShowTemplateInput(0, "c", "p", "", "", text, "Selection", "searches", ini), 1);
    EXPECT_EQ(text, ">Pictures");
    // The service receives the bare name, without the ">" that marks it in the input field.
    EXPECT_EQ(services.defined, (std::vector<std::string>{"Pictures"}));
    EXPECT_EQ(History(), (std::vector<std::string>{"*.txt", "*.c"}));
}

// Every dialog kind, with long texts, shows all its text inside its controls,
// without overlapping controls and without anything outside the window.
TEST_F(InputDialogs, GeometryOfEveryDialogKind) {
    const std::string longPrompt =
        "Please enter the name of the directory into which the selected files are to be copied, "
        "or choose it with the tree:";
    // Reports each fault under the dialog's name and then ends the dialog with 2. Without that the
    // Show call that opened it would keep waiting.
    auto check = [](QWidget *d, const char *what) {
        for (const std::string &f : GeometryFaults(d))
            ADD_FAILURE() << what << ": " << f;
        // SetModalResult belongs to tMorvaForm, while the parameter is a plain widget, hence the
        // cast.
        if (auto *f = dynamic_cast<tMorvaForm *>(d))
            f->SetModalResult(2);
    };
    std::string text = "c:\\dir", combo;
    uint16_t options;
    bool s1 = true, s2 = false, s3 = true;

    WhenShown<TSTDTREEDLG>([&](TSTDTREEDLG *d) { check(d, "input line"); });
    ShowInputLine(0, "Copy", longPrompt, text, true, false, true, 0);
    WhenShown<TCheckEditBox>([&](TCheckEditBox *d) { check(d, "check edit box"); });
    ShowCheckEditBox(0, longPrompt, "Options", "&First option", "&Second option with more words",
                     "Third", s1, s2, s3, text, true);
    WhenShown<TDRIVEDLG>([&](TDRIVEDLG *d) { check(d, "drive"); });
    char letter = 'c';
    ChooseOtherDrive(letter);
    WhenShown<TInpComboDlg>([&](TInpComboDlg *d) { check(d, "combo input"); });
    ShowInputCombo(0, "Copy", "Only files of these &types:", longPrompt, text, combo, options,
                   true);
    WhenShown<TCOMBOINPUT>([&](TCOMBOINPUT *d) { check(d, "template input"); });
    ShowTemplateInput(0, "Specify file type", longPrompt,
                      "Or select predefined selection type:", "&Define...", text, "Selection",
                      "searches", ini);
    // The lists cover one row of two and of four buttons, two rows of three, and three rows of
    // unequal length, so each row layout is measured.
    for (const char *buttons :
         {"&Skip;&Cancel", "&Overwrite;&All;&Skip;&Cancel",
          "&Overwrite;Overwrite &all;&Skip\t&Cancel;Overwrite all ol&der;S&kip all",
          "A;B\tC\tD;E"}) {
        // The list itself serves as the name in a failure message, which tells the four runs
        // apart.
        WhenShown<TExtMsgForm>([&](TExtMsgForm *d) { check(d, buttons); });
        ShowButtonBox(0, "The file\r\nc:\\some\\long\\path\\name.txt\r\nexists. Overwrite it?",
                      "Copy", buttons, 0);
    }
}
