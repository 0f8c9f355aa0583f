// The print commands of the main window: the caret file (Ctrl+F9), the file
// list with and without subfolders, and the tree dialog's Print button, each
// through the real print dialogs to a PDF file read back with pdftotext.
#include "windowfixture.h"

#include "mainwin/cmdnumbers.h"
#include "mainwin/commands/treedlg.h"
#include "panel/panel.h"
#include "platform/core/drives.h"
#include "print/ui/printdlg.h"
#include "print/ui/printjob.h"
#include "shared/widgets/inpcombo.h"
#include "shared/widgets/testutil.h"
#include "testutil/sandbox.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QScrollArea>

namespace {

namespace fs = std::filesystem;

// Reads the PDF back as laid-out text, with pdftotext's error messages merged in so that a missing
// file shows up in the failure output. The sed step turns the single characters for fi and fl
// (bytes EF AC 81 and EF AC 82) into two letters; with a ligature left in, a search for "3 k in 1
// files" would miss.
std::string MainPdfText(const std::string &pdf) {
    return qvtest::Shell("pdftotext -layout '" + pdf +
                         "' - 2>&1 | sed 's/\\xef\\xac\\x81/fi/g; s/\\xef\\xac\\x82/fl/g'");
}

// Fills Qt's print dialog with the PDF file's name and presses Print.
void MainAnswerPrintDialog(const std::string &file) {
    // Has to be armed before the action that opens the dialog. The file name is captured by value
    // because the callback runs after this function has returned.
    WhenShown<QPrintDialog>([file](QPrintDialog *dlg) {
        dlg->findChild<QLineEdit *>("filename")->setText(QString::fromStdString(file));
        auto *box = dlg->findChild<QDialogButtonBox *>();
        // The button is picked by its role, so the wording on it does not matter.
        for (QAbstractButton *b : box->buttons())
            if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
    });
}

// Prints from the list print dialog once it shows, then closes it.
void MainPrintFromListDialog(const std::string &file) {
    WhenShown<TPrintDlg>([file](TPrintDlg *d) {
        // Armed before the click, since that click on Button2 is what brings up Qt's print dialog.
        // Escape follows once the click has been handled.
        MainAnswerPrintDialog(file);
        QTest::mouseClick(d->Button2, Qt::LeftButton);
        QTest::keyClick(d->ScrollBox, Qt::Key_Escape);
    });
}

class PrintCommands : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // Follows the base set-up, so that each test starts with the PDF printer as the current
        // one.
        SetCurrentPrinterName(PdfPrinterName());
    }
    std::string Pdf(const std::string &name) { return (root_ / name).string(); }
    void CaretOn(const std::string &name) {
        const int i = IndexOf(LeftSide, name);
        ASSERT_GE(i, 0) << name;
        SetPanelCaret(LeftSide, i);
    }
};

TEST_F(PrintCommands, CtrlF9PrintsTheCaretFileAndRefusesAFolder) {
    ShowLeft();
    CaretOn("a.txt");
    MainAnswerPrintDialog(Pdf("a.pdf"));
    Key(Qt::Key_F9, Qt::ControlModifier);
    // The file can be read right away: the key press comes back after the dialog was answered and
    // the print is done.
    EXPECT_NE(MainPdfText(Pdf("a.pdf")).find("hello"), std::string::npos);
    EXPECT_TRUE(dialogs_.asked.empty());

    // A folder has no contents to print, so one message is expected. No answer is armed for a
    // print dialog here.
    CaretOn("sub");
    window_->ExecuteCommand(cm_PrintFileContents, 0);
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0].text, "No files selected!");
}

// Nothing is marked, so the caret entry stands for the selection. The total counts one file, and
// the absence of a.txt shows that the rest of the folder stayed out.
TEST_F(PrintCommands, TheFileListPrintsTheSelectionWithItsTotals) {
    ShowLeft();
    CaretOn("b.bin");
    MainPrintFromListDialog(Pdf("list.pdf"));
    window_->ExecuteCommand(cm_PrintFileList, 0);
    const std::string text = MainPdfText(Pdf("list.pdf"));
    EXPECT_NE(text.find(leftProg_ + " - Page 1/1"), std::string::npos) << text;
    EXPECT_NE(text.find("b.bin"), std::string::npos) << text;
    EXPECT_NE(text.find("3 k in 1 files"), std::string::npos) << text;
    EXPECT_EQ(text.find("a.txt"), std::string::npos) << text;
}

TEST_F(PrintCommands, WithSubfoldersTheTypesAndLevelsAreAskedFirst) {
    std::ofstream(leftDir_ / "sub" / "inner.txt") << "inner";
    std::ofstream(leftDir_ / "sub" / "skip.doc") << "skip";
    // The target is relative to the link's own folder, so it leads from sub back to the left
    // folder. Following it would come to sub again.
    fs::create_directory_symlink("..", leftDir_ / "sub" / "loop");
    ShowLeft();
    for (const char *name : {"sub", "a.txt"})
        Panels[LeftSide].selected[size_t(IndexOf(LeftSide, name))] = 1;
    // Both answers are armed before the command, which asks for types and levels first and opens
    // the list dialog afterwards. The preset "-1" is checked and kept; just the type changes.
    WhenShown<TInpComboDlg>([](TInpComboDlg *d) {
        EXPECT_EQ(d->InputLine->text(), "-1");
        d->ComboEdit->setCurrentText("*.txt");
        QTest::mouseClick(d->OK, Qt::LeftButton);
    });
    MainPrintFromListDialog(Pdf("subs.pdf"));
    window_->ExecuteCommand(cm_PrintFileListWithSubdirs, 0);
    const std::string text = MainPdfText(Pdf("subs.pdf"));
    // With "*.txt", a.txt and sub/inner.txt pass and skip.doc drops out. The subfolder is named by
    // its full program path with a backslash.
    for (const std::string &want :
         {std::string("a.txt"), leftProg_ + "\\sub", std::string("inner.txt")})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    EXPECT_EQ(text.find("skip.doc"), std::string::npos) << text;
    EXPECT_EQ(text.find("loop"), std::string::npos) << text;
}

TEST_F(PrintCommands, TheTreeDialogPrintsTheTreeWithoutLinks) {
    const fs::path drive = root_ / "drive-d";
    for (const char *d : {"alpha/beta", "bravo"})
        fs::create_directories(drive / d);
    // One link leads up from alpha to the drive's root, the other sideways to a real folder, so
    // both a loop and a plain duplicate are covered.
    fs::create_directory_symlink("..", drive / "alpha" / "loop");
    fs::create_directory_symlink("bravo", drive / "link2bravo");
    // The order counts: the drive file must exist before the rescan that makes it drive D, and the
    // panel path must be written before the window is shown on d:\.
    WriteConfig("drives.ini", "[Drives]\nD=" + drive.string() + "\n");
    RescanDrives();
    WriteConfig("QORVAN.INI", "[left]\r\npath=d:\\\r\n[right]\r\npath=" + rightProg_ + "\r\n");
    ShowLeft();
    bool ran = false;
    // Runs again on each pass until it returns true. It waits for a visible dialog with entries,
    // as a print made earlier would have no tree to show.
    EveryPass([&] {
        TCHANGETREEDLG *d = RunningTreeDialog();
        if (d == nullptr || d->EntryCount() == 0 || !d->isVisible())
            return false;
        ran = true;
        MainPrintFromListDialog(Pdf("tree.pdf"));
        QTest::mouseClick(d->PrintBtn, Qt::LeftButton);
        QTest::keyClick(d->TreeListbox, Qt::Key_Escape);
        return true;
    });
    Key(Qt::Key_F10, Qt::AltModifier);
    // Without this check, a dialog that did not come up would show merely as missing text.
    EXPECT_TRUE(ran);
    const std::string text = MainPdfText(Pdf("tree.pdf"));
    for (const char *want : {"d:\\ - Page 1/1", "alpha", "beta", "bravo"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    // "link2bravo" also contains "bravo", so the search above cannot tell the link from the
    // folder; this one can.
    for (const char *absent : {"loop", "link2bravo"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent << "\n" << text;
    fs::remove(root_ / "config" / "drives.ini");
    window_.reset();
    RescanDrives();
}

} // namespace
