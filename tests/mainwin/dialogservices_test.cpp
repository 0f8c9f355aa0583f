// The services the main window lends the shared dialogs: the drive chooser
// follows [Configuration] Allowed, and OK in the colour editor puts the new
// colour filters into use at once.
#include "mainwin/dialogservices.h"

#include "panel/panelsettings.h"
#include "platform/core/drives.h"
#include "shared/matchtpl.h"
#include "shared/startenv.h"
#include "shared/widgets/custcolr.h"
#include "shared/widgets/dialogprovider.h"
#include "shared/widgets/drivedl.h"
#include "shared/widgets/stdtreed.h"
#include "shared/widgets/testutil.h"
#include "testutil.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

// Points the main settings path at the QORVAN.INI that a test writes and installs the main
// window's dialog services. The services, the allowed drives and the colour filters are
// process-wide, so TearDown resets them to keep one test from affecting the next.
class DialogServicesTest : public PrivateTree {
  protected:
    void SetUp() override {
        PrivateTree::SetUp();
        TestApp();
        savedIni_ = MainIniPath;
        MainIniPath = "QORVAN.INI";
        InstallDialogServices();
    }
    void TearDown() override {
        SetDialogServices(nullptr);
        AllowedDrives = "";
        FreeColorFilters();
        MainIniPath = savedIni_;
        PrivateTree::TearDown();
    }
    std::string savedIni_;
};

TEST_F(DialogServicesTest, DriveChooserOffersOnlyAllowedDrives) {
    struct Case {
        const char *allowed;
        std::vector<std::string> offered; // of the drives the system knows here
    };
    // "CQ" shows that capitals work and that each letter of the string stands for one drive.
    const Case cases[] = {{"c", {"[-c-]"}}, {"CQ", {"[-c-]", "[-q-]"}}, {"q", {"[-q-]"}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.allowed);
        AllowedDrives = c.allowed;
        std::vector<std::string> offered;
        // Registered before ChooseOtherDrive, which does not return until the dialog is closed;
        // Escape closes it once the items are noted.
        WhenShown<TDRIVEDLG>([&](TDRIVEDLG *d) {
            for (int i = 0; i < d->id_drivedlgchoose->count(); ++i)
                offered.push_back(d->id_drivedlgchoose->itemText(i).toStdString());
            QTest::keyClick(d->id_drivedlgchoose, Qt::Key_Escape);
        });
        char letter = 'c';
        ChooseOtherDrive(letter);
        std::vector<std::string> expected;
        // Character 2 of "[-q-]" is the letter, so 'q' - 'a' asks about drive 16. A drive unknown
        // on this machine is dropped, and case "q" may then expect an empty list.
        for (const std::string &e : c.offered)
            if (DriveType(e[2] - 'a') != DRIVE_UNKNOWN)
                expected.push_back(e);
        EXPECT_EQ(offered, expected);
    }
    // Without a list every drive that exists is offered.
    AllowedDrives = "";
    MainDialogServices services;
    // Drive numbers start at 0 for a: 2 is c and 25 is z, while 26 lies past the alphabet and is
    // refused even without a list.
    EXPECT_TRUE(services.IsDriveAllowed(2));
    EXPECT_TRUE(services.IsDriveAllowed(25));
    EXPECT_FALSE(services.IsDriveAllowed(26));
}

TEST_F(DialogServicesTest, ColourEditorOkPutsTheFiltersIntoUse) {
    WriteConfig("QORVAN.INI", "[Colors]\r\nColorFilter1=*.txt\r\nColorFilter1Color=255\r\n"
                              "ColorFilter2=*.log\r\nColorFilter2Color=65280\r\n");
    LoadColorFilters();
    // Confirms that the first filter works beforehand, so the later change can only come from the
    // editor.
    ASSERT_EQ(GetFileColor("a.txt", "", 1, 0, 0, false), 255);
    // Delete the first entry and press OK.
    WhenShown<TDlgCustomColors>([](TDlgCustomColors *d) {
        // The row is chosen first because the delete button works on the current one.
        d->TypesList->setCurrentRow(0);
        d->Button2->click();
        d->Button3->click();
    });
    EXPECT_TRUE(ShowColorFiltersDialog(0, 0xFFFFFF));
    // No reload is called here, so OK itself must have done it. With its filter gone a.txt matches
    // nothing and gives -2, while b.log keeps its colour although its filter is now the first.
    EXPECT_EQ(GetFileColor("a.txt", "", 1, 0, 0, false), -2);
    EXPECT_EQ(GetFileColor("b.log", "", 1, 0, 0, false), 65280);
}

// The ">>" button of an input line opens the open dialog ("Browse") in the
// folder of the line's text; the file chosen there replaces the text.
TEST_F(DialogServicesTest, BrowseButtonPutsTheChosenFileOnTheLine) {
    const std::filesystem::path docs = root_ / "data" / "docs";
    std::filesystem::create_directories(docs);
    std::ofstream(docs / "pick me.txt") << "x";
    WidgetsDialogProvider real;
    DialogProvider *before = GetDialogProvider();
    // `real` lives on this stack frame, so the former provider must be back in place before the
    // test returns.
    SetDialogProvider(&real);
    std::string caption, startFolder;
    // Both handlers are registered before the input line opens. The click on the browse button
    // blocks while the second handler answers the file dialog; only then does Return accept the
    // line with the new text.
    WhenShown<TSTDTREEDLG>([](TSTDTREEDLG *d) {
        ASSERT_TRUE(d->BrowseButton->isVisible());
        QTest::mouseClick(d->BrowseButton, Qt::LeftButton);
        QTest::keyClick(d->InputLine, Qt::Key_Return);
    });
    WhenShown<QFileDialog>([&](QFileDialog *f) {
        caption = f->windowTitle().toStdString();
        startFolder = f->directory().absolutePath().toStdString();
        // fileNameEdit is the object name inside Qt's own file dialog; a native dialog would have
        // no such child.
        auto *name = f->findChild<QLineEdit *>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText("pick me.txt");
        QTest::keyClick(name, Qt::Key_Return);
    });
    // old.txt is never created: only the folder part matters for where the browse dialog starts.
    // The same string receives the result.
    std::string text = LinuxToProgram(docs.string()) + "\\old.txt";
    const int result = ShowInputLineOptions(0, "Open", "File:", text, false, false, true);
    SetDialogProvider(before);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(caption, "Browse");
    EXPECT_EQ(startFolder, docs.string());
    EXPECT_EQ(text, LinuxToProgram((docs / "pick me.txt").string()));
}

} // namespace
