// "Print selected" of the synchronise window: the selected comparison rows
// through the print dialog to a PDF file, both sides and their actions.
#include "fileops/ui/syncwin.h"
#include "platform/core/drives.h"
#include "platform/core/linuxpath.h"
#include "platform/core/locations.h"
#include "print/ui/printcmds.h"
#include "print/ui/printdlg.h"
#include "print/ui/printjob.h"
#include "shared/filesys.h"
#include "shared/startenv.h"
#include "shared/widgets/testutil.h"

#include "testutil/sandbox.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Drives the compare window, the print dialog and the system print dialog with simulated clicks
// and keys, then reads the PDF back as text. Each window is handled by a callback handed to
// WhenShown before the key or click that opens it, so the callbacks nest in the order the windows
// appear. SyncPrintApp has to run first, because widgets need a QApplication; it reuses an
// existing instance.
QApplication *SyncPrintApp() {
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        return app;
    // QApplication keeps references to argc and argv, so both have to outlive this call; hence the
    // statics.
    static int argc = 1;
    static char name[] = "print_ui_test";
    static char *argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}

TEST(SyncWindowPrint, PrintSelectedPrintsTheChosenRowsOfBothSides) {
    SyncPrintApp();
    const std::string dir = qvtest::MakeTempDir("qv-syncprint");
    qvtest::UseFolder("QUORVANE_CONFIG_DIR", dir, "config");
    ResetLocationsForTests();
    RescanDrives();
    DeclareWin32Functions();
    MainIniPath = "QORVAN.INI";
    SetCurrentPrinterName(PdfPrinterName());
    InstallPrinting();
    // One file exists on the left only, one on the right only, and both.txt differs in size, 5
    // against 6 bytes.
    qvtest::Shell("mkdir -p '" + dir + "/L' '" + dir + "/R' && echo left > '" + dir +
                  "/L/leftonly.txt' && echo both > '" + dir + "/L/both.txt' && echo both2 > '" +
                  dir + "/R/both.txt' && echo r > '" + dir + "/R/rightonly.txt'");
    const std::string pdf = dir + "/sync.pdf";
    // Set at the end of the callback, so a window that did not open is told apart from wrong text
    // in the PDF.
    bool ran = false;
    WhenShown<TCmpForm>([&](TCmpForm *f) {
        QTest::mouseClick(f->CompareButton, Qt::LeftButton);
        f->ResultBox->setFocus();
        // The rows from the first to the last, as Shift+End selects them.
        f->ResultBox->setCurrentItem(f->ResultBox->topLevelItem(0));
        QTest::keyClick(f->ResultBox, Qt::Key_End, Qt::ShiftModifier);
        EXPECT_EQ(f->ResultBox->selectedItems().size(), f->ResultBox->topLevelItemCount());
        WhenShown<QMenu>([](QMenu *m) { QTest::keyClick(m, Qt::Key_P); });
        WhenShown<TPrintDlg>([&](TPrintDlg *d) {
            WhenShown<QPrintDialog>([&](QPrintDialog *p) {
                p->findChild<QLineEdit *>("filename")->setText(QString::fromStdString(pdf));
                auto *box = p->findChild<QDialogButtonBox *>();
                // Picks the button by its role, not its label, so the test does not depend on the
                // dialog's wording or language.
                for (QAbstractButton *b : box->buttons())
                    if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) {
                        QTest::mouseClick(b, Qt::LeftButton);
                        break;
                    }
            });
            QTest::mouseClick(d->Button2, Qt::LeftButton);
            QTest::keyClick(d->ScrollBox, Qt::Key_Escape);
        });
        // Shift+F10 asks for the context menu, so the menu and dialog callbacks above have to be
        // registered by now.
        QTest::keyClick(f->ResultBox, Qt::Key_F10, Qt::ShiftModifier);
        ran = true;
        f->CloseButton->click();
    });
    ShowSyncDirs(0, LinuxToProgram(dir + "/L"), LinuxToProgram(dir + "/R"));
    EXPECT_TRUE(ran);
    // With 2>&1 an error of pdftotext lands in the text and shows in the failure output.
    const std::string text = qvtest::Shell("pdftotext -layout '" + pdf + "' - 2>&1");
    const std::string title = LinuxToProgram(dir + "/L") + "<->" + LinuxToProgram(dir + "/R");
    EXPECT_NE(text.find(title), std::string::npos) << text;
    for (const char *want : {"leftonly.txt", "rightonly.txt", "both.txt", "->", "<-"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    qvtest::RemoveTree(dir);
}

} // namespace
