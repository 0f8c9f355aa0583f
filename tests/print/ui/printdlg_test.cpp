// The print dialog of lists, the margins dialog, file printing and the
// system information dialog, driven through their real controls and Qt's
// print dialog; what they print goes to PDF files read back with poppler.
#include "fileops/compare.h"
#include "platform/core/linuxpath.h"
#include "print/printsettings.h"
#include "print/ui/infodl.h"
#include "print/ui/margindl.h"
#include "print/ui/printcmds.h"
#include "print/ui/printcnf.h"
#include "print/ui/printdlg.h"
#include "print/ui/printjob.h"
#include "print/ui/printpreview.h"
#include "shared/fileitem.h"
#include "shared/numdate.h"
#include "shared/widgets/testutil.h"
#include "viewer/ui/lister.h"
#include "viewer/viewerapi.h"

#include "testutil/settingsfiles.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <regex>

// The folder is made on the first call and is the same for the whole run. This function and the
// next stand outside the unnamed namespace, so they have external linkage and can be called from
// other source files.
const std::string &TestDir() {
    static std::string dir = qvtest::MakeTempDir("qv-printui");
    return dir;
}

// Waiting this way keeps the event loop running, so timers, repaints and queued signals are
// handled meanwhile; a plain sleep would hold them up.
void Pump(int ms) {
    QTest::qWait(ms);
}

namespace {

// An application that already exists is reused, because Qt allows only one. The cast also yields
// null when there is none yet, and then a new one is made with static arguments, which it refers
// to for its whole life.
QApplication *PrintUiApp() {
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        return app;
    static int argc = 1;
    static char name[] = "print_ui_test";
    static char *argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}

// No page count in the output, as with a missing file, gives -1 instead of an exception from
// std::stoi.
int PdfPageCount(const std::string &pdf) {
    const std::string out = qvtest::Shell("pdfinfo '" + pdf + "' 2>&1 | sed -n 's/^Pages: *//p'");
    return out.empty() ? -1 : std::stoi(out);
}

// The default of 0 for first reads the whole document; last counts only when first is set.
std::string PdfContents(const std::string &pdf, int first = 0, int last = 0) {
    std::string range;
    if (first > 0)
        range = " -f " + std::to_string(first) + " -l " + std::to_string(last);
    // The fonts join "fi" and "fl" into one glyph; pdftotext gives it back as such.
    return qvtest::Shell("pdftotext -layout" + range + " '" + pdf +
                         "' - 2>&1 | sed 's/\xef\xac\x81/fi/g; s/\xef\xac\x82/fl/g'");
}

// How the user fills Qt's print dialog: the PDF file's name, the range
// ("all", "range" with from and to, "current"), then the Print button.
struct PrintDialogInput {
    std::string file;
    std::string range = "all";
    // Read only when the range is "range"; both ends are included.
    int from = 1, to = 1;
    // The name and range are filled in even then, but the rejecting button is pressed, so a test
    // can show that a name typed before cancelling creates no file.
    bool cancel = false;
};

// Call this before the action that opens the dialog: that action does not return until the dialog
// is closed, so the answer has to be waiting. The input is captured by value because callers pass
// temporaries that are gone by the time the dialog appears.
void AnswerPrintDialog(const PrintDialogInput &in) {
    WhenShown<QPrintDialog>([in](QPrintDialog *dlg) {
        // The controls are found by the object names inside Qt's own dialog. The file name field
        // belongs to printing into a file, which is why the fixture selects the PDF printer.
        auto *file = dlg->findChild<QLineEdit *>("filename");
        ASSERT_NE(file, nullptr);
        file->setText(QString::fromStdString(in.file));
        if (in.range == "range") {
            dlg->findChild<QRadioButton *>("printRange")->setChecked(true);
            dlg->findChild<QSpinBox *>("from")->setValue(in.from);
            dlg->findChild<QSpinBox *>("to")->setValue(in.to);
        } else if (in.range == "current") {
            dlg->findChild<QRadioButton *>("printCurrentPage")->setChecked(true);
        } else if (in.range == "selection") {
            dlg->findChild<QRadioButton *>("printSelection")->setChecked(true);
        }
        auto *box = dlg->findChild<QDialogButtonBox *>();
        ASSERT_NE(box, nullptr);
        // The button is chosen by its role and not its caption, which depends on language and
        // platform. The click closes the dialog, so the loop is left at once without touching its
        // buttons again.
        for (QAbstractButton *b : box->buttons())
            if (box->buttonRole(b) ==
                (in.cancel ? QDialogButtonBox::RejectRole : QDialogButtonBox::AcceptRole)) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no button to press in the print dialog";
    });
}

// 2024-02-01 10:11 as a DOS stamp.
constexpr uint32_t kStamp =
    (uint32_t((2024 - 1980) << 9 | 2 << 5 | 1) << 16) | (10 << 11 | 11 << 5);

// The collection is unsorted and each item is inserted at the end, so the rows print in the order
// of their numbers and the highest number is on the last page. Sizes start at 1000, enough to show
// the thousands separator, and attribute 0x20 prints as "-a--".
std::unique_ptr<tfilecollection> Entries(int count) {
    auto list = std::make_unique<tfilecollection>(50, 100, SortUnsorted, false, true, 0);
    for (int i = 0; i < count; ++i) {
        const std::string name = "file" + std::to_string(i) + ".txt";
        list->InsertAt(list->Count(),
                       new tfileitem(name, "", uint32_t(1000 + i), 0, kStamp, i + 1, 0x20, 0, 0));
    }
    return list;
}

class PrintDialogs : public qvtest::SettingsFilesTest {
  protected:
    // The application comes first, since widgets and printers need it, then the settings files of
    // the base class. The PDF printer is selected after those, so each test starts with it and
    // needs no real printer.
    void SetUp() override {
        PrintUiApp();
        SettingsFilesTest::SetUp();
        out = qvtest::MakeTempDir("qv-printout");
        SetCurrentPrinterName(PdfPrinterName());
        InstallPrinting();
    }
    void TearDown() override {
        qvtest::RemoveTree(out);
        SettingsFilesTest::TearDown();
    }
    std::string out;
};

TEST_F(PrintDialogs, ThePreviewShowsAsManyPagesAsArePrinted) {
    auto list = Entries(400);
    const std::string pdf = out + "/list.pdf";
    int previewPages = -1;
    // The handler runs while ShowPrintDialog is still waiting in its dialog, so it has to be
    // registered first, and capturing locals by reference is sound. Button2 opens the print
    // dialog, whose answer is queued just before the click. The closing Escape matters: without it
    // ShowPrintDialog would never return.
    WhenShown<TPrintDlg>([&](TPrintDlg *d) {
        previewPages = d->PageBox->count();
        EXPECT_EQ(previewPages, d->Document().PageCount());
        AnswerPrintDialog({pdf});
        QTest::mouseClick(d->Button2, Qt::LeftButton);
        QTest::keyClick(d->ScrollBox, Qt::Key_Escape);
    });
    // The result tells whether something was printed, not how the window was closed: it is true
    // here although Escape ended the dialog.
    EXPECT_TRUE(ShowPrintDialog(0, list.get(), "/data/folder", PrintFull));
    // With more than one page, the last page checked below cannot also be the first.
    ASSERT_GT(previewPages, 1);
    EXPECT_EQ(PdfPageCount(pdf), previewPages);
    const std::string last = PdfContents(pdf, previewPages, previewPages);
    EXPECT_NE(last.find("/data/folder - Page " + std::to_string(previewPages) + "/" +
                        std::to_string(previewPages)),
              std::string::npos)
        << last;
    EXPECT_NE(last.find("file399.txt"), std::string::npos) << last;
    const std::string date = FormatDosDate(kStamp, true) + " " + FormatDosTime(kStamp, false);
    // The first row has size 1000 and must show its size, date, time and attributes side by side.
    // The expected date is built with the program's own formatting functions, so the test does not
    // depend on one date format.
    EXPECT_NE(PdfContents(pdf, 1, 1).find("1,000 " + date + " -a--"), std::string::npos) << date;
}

TEST_F(PrintDialogs, APageRangePrintsOnlyItsPagesAndTheCurrentPageOne) {
    auto list = Entries(400);
    const std::string range = out + "/range.pdf", current = out + "/current.pdf";
    int pages = 0;
    WhenShown<TPrintDlg>([&](TPrintDlg *d) {
        pages = d->PageBox->count();
        // Pages 2 and 3 are printed before the preview is moved, so the range comes from the
        // dialog and not from the page in view.
        AnswerPrintDialog({range, "range", 2, 3});
        QTest::mouseClick(d->Button2, Qt::LeftButton);
        // With the whole page in view, Page Down in the preview selects the
        // next page; that one is the current page.
        d->SizeBox->setCurrentIndex(1);
        QTest::keyClick(d->ScrollBox, Qt::Key_PageDown);
        QTest::keyClick(d->ScrollBox, Qt::Key_PageDown);
        // The preview starts on page 1, so two presses lead to page 3. The selected page and the
        // page drawn are checked separately, since they have to move together.
        EXPECT_EQ(d->SelectedPage(), 3);
        EXPECT_EQ(d->page->Page(), 3);
        AnswerPrintDialog({current, "current"});
        QTest::mouseClick(d->Button2, Qt::LeftButton);
        QTest::keyClick(d->ScrollBox, Qt::Key_Escape);
    });
    ShowPrintDialog(0, list.get(), "T", PrintFull);
    ASSERT_GE(pages, 3);
    EXPECT_EQ(PdfPageCount(range), 2);
    const std::string text = PdfContents(range);
    const std::string total = "/" + std::to_string(pages);
    // Printed pages keep their number and total from the whole document: the file with two pages
    // says "Page 2" and "Page 3" of the full count, not 1 and 2 of 2. The total in the search text
    // also keeps "Page 1" from matching "Page 10".
    EXPECT_EQ(text.find("T - Page 1" + total), std::string::npos);
    EXPECT_NE(text.find("T - Page 2" + total), std::string::npos);
    EXPECT_NE(text.find("T - Page 3" + total), std::string::npos);
    EXPECT_EQ(PdfPageCount(current), 1);
    EXPECT_NE(PdfContents(current).find("T - Page 3" + total), std::string::npos);
}

TEST_F(PrintDialogs, CancellingThePrintDialogOrThePrintingWindowLeavesNoFile) {
    // So many rows keep the job running long enough for its Cancel button to be pressed before it
    // is done.
    auto list = Entries(20000);
    const std::string pdf = out + "/cancel.pdf";
    WhenShown<TPrintDlg>([&](TPrintDlg *d) {
        AnswerPrintDialog({pdf, "all", 1, 1, true});
        QTest::mouseClick(d->Button2, Qt::LeftButton);
        // The printing window's Cancel, pressed while the first page prints.
        AnswerPrintDialog({pdf});
        // One click on Button2 leads through the print dialog and on to the printing window, so
        // both handlers must be registered before it.
        WhenShown<TPrintForm>(
            [](TPrintForm *f) { QTest::mouseClick(f->AbortButton, Qt::LeftButton); });
        QTest::mouseClick(d->Button2, Qt::LeftButton);
        QTest::keyClick(d->ScrollBox, Qt::Key_Escape);
    });
    EXPECT_FALSE(ShowPrintDialog(0, list.get(), "T", PrintFull));
    // Hidden files are listed too, so neither a partial PDF nor a temporary file may remain after
    // the two cancelled attempts.
    EXPECT_EQ(qvtest::Shell("ls -A '" + out + "'"), "");
}

TEST_F(PrintDialogs, TheFontChosenIsKeptAndChangesTheLayout) {
    auto list = Entries(400);
    WhenShown<TPrintDlg>([&](TPrintDlg *d) {
        const int before = d->PageBox->count();
        // The new page count is read on the very next line, so the layout has to be redone within
        // the change signal and not later from a timer.
        d->FontSizeBox->setCurrentText("24");
        EXPECT_GT(d->PageBox->count(), before);
        QTest::mouseClick(d->FontBoldButton, Qt::LeftButton);
        QTest::keyClick(d->ScrollBox, Qt::Key_Escape);
    });
    ShowPrintDialog(0, list.get(), "T", PrintFull);
    // Nothing was printed and the dialog was left with Escape, yet the font is stored: the choice
    // does not depend on printing.
    EXPECT_EQ(PrintFontSize.Read(), 24);
    EXPECT_EQ(PrintFontFlags.Read(), "B");
}

TEST_F(PrintDialogs, MarginsAreShownAndStoredInTheUsersUnit) {
    const bool inches = InchUnits();
    // Stored lengths are tenths of a millimetre. 200 is 20 mm, or 0.787 inches, shown as 0.79; one
    // inch reads back as 254 and 12.5 mm as 125. Text that is no number reads as 0.
    EXPECT_EQ(LengthText(200, true), "0.79");
    EXPECT_EQ(LengthText(200, false), "20.00");
    EXPECT_EQ(LengthOfText("1", true), 254);
    EXPECT_EQ(LengthOfText("12.5", false), 125);
    EXPECT_EQ(LengthOfText("abc", false), 0);

    WhenShown<TMarginsDlg>([&](TMarginsDlg *d) {
        EXPECT_EQ(d->LeftEdit->text().toStdString(), LengthText(200, inches));
        // Both texts mean 254 tenths of a millimetre, so the checks below hold whichever unit the
        // user's system has.
        d->LeftEdit->setText(inches ? "1" : "25.4");
        d->HeaderTextEdit->clear();
        QTest::mouseClick(d->OK, Qt::LeftButton);
    });
    EXPECT_TRUE(ShowMarginsDialog(0));
    EXPECT_EQ(PrintLeftMargin.Read(), 254);
    EXPECT_EQ(PrintHeaderText.Read(), "");
    // The value is also read from the settings file itself, to show that it was written out and
    // not only kept in memory.
    EXPECT_EQ(Crudini(MainIni(), "PrintDir", "LeftMargin"), "254");

    // Cancel writes nothing.
    WhenShown<TMarginsDlg>([&](TMarginsDlg *d) {
        d->LeftEdit->setText("3");
        QTest::keyClick(d->LeftEdit, Qt::Key_Escape);
    });
    EXPECT_FALSE(ShowMarginsDialog(0));
    EXPECT_EQ(PrintLeftMargin.Read(), 254);

    // The emptied header: the printed pages have no header line.
    auto list = Entries(5);
    const std::string pdf = out + "/noheader.pdf";
    WhenShown<TPrintDlg>([&](TPrintDlg *d) {
        AnswerPrintDialog({pdf});
        QTest::mouseClick(d->Button2, Qt::LeftButton);
        QTest::keyClick(d->ScrollBox, Qt::Key_Escape);
    });
    ShowPrintDialog(0, list.get(), "TITLE", PrintFull);
    const std::string text = PdfContents(pdf);
    EXPECT_EQ(text.find("TITLE"), std::string::npos) << text;
    EXPECT_NE(text.find("file4.txt"), std::string::npos);
}

TEST_F(PrintDialogs, TheMarginsButtonRelaysThePreview) {
    auto list = Entries(400);
    WhenShown<TPrintDlg>([&](TPrintDlg *d) {
        const int before = d->Document().LinesPerPage();
        WhenShown<TMarginsDlg>([](TMarginsDlg *m) {
            // A top margin of 100 mm takes so much of the page that fewer lines must fit. The
            // handler for the margins dialog is registered inside that of the print dialog,
            // because it opens on top of it.
            m->TopEdit->setText(LengthText(1000, InchUnits()).c_str());
            QTest::mouseClick(m->OK, Qt::LeftButton);
        });
        QTest::mouseClick(d->Button4, Qt::LeftButton);
        EXPECT_LT(d->Document().LinesPerPage(), before);
        QTest::keyClick(d->ScrollBox, Qt::Key_Escape);
    });
    ShowPrintDialog(0, list.get(), "T", PrintFull);
    // The text keeps two decimals, so the value can shift: 1000 is shown as 3.94 inches, which is
    // 1000.76 when converted back. The expected value therefore takes the same way through the
    // text.
    EXPECT_EQ(PrintTopMargin.Read(), LengthOfText(LengthText(1000, InchUnits()), InchUnits()));
}

TEST_F(PrintDialogs, AFilePrintsAsTextWithItsFormFeedsAndItsSelection) {
    const std::string file = out + "/text.txt";
    qvtest::WriteFile(file, "first page\n\fsecond\tpage\n\fthird page\n");
    const std::string pdf = out + "/text.pdf";
    // Printing a file opens Qt's print dialog directly, with no preview before it, so this answer
    // is all that is needed.
    AnswerPrintDialog({pdf});
    FilePrintRequest req;
    req.path = file;
    PrintFile(0, req);
    EXPECT_EQ(PdfPageCount(pdf), 3);
    // The tab stops at column 8: the words stand apart (pdftotext spaces
    // them by their places on the page).
    EXPECT_TRUE(std::regex_search(PdfContents(pdf, 2, 2), std::regex("second {2,}page")))
        << PdfContents(pdf);

    // Only the selection: "second" to "third".
    const std::string sel = out + "/sel.pdf";
    req.selectionOnly = true;
    // The offsets count from 0 and the end is exclusive. "first page", its line break and the form
    // feed take 0 to 11, so "second" starts at 12; "third" takes 25 to 29, so 30 ends right behind
    // it. The form feed at 24 lies inside, which makes two pages.
    req.selStart = 12;
    req.selEnd = 30;
    AnswerPrintDialog({sel, "selection"});
    PrintFile(0, req);
    EXPECT_EQ(PdfPageCount(sel), 2);
    const std::string text = PdfContents(sel);
    EXPECT_EQ(text.find("first"), std::string::npos);
    EXPECT_NE(text.find("second"), std::string::npos);
    EXPECT_NE(text.find("third"), std::string::npos);
    EXPECT_EQ(text.find("third page"), std::string::npos) << text;
}

// Prints `list` in `mode` to a PDF file through the dialog; the file's text.
std::string PrintThroughDialog(tfilecollection &list, const std::string &title, int mode,
                               const std::string &pdf) {
    // The print answer is queued within the handler, then Escape closes the preview so that the
    // call below returns. By then the PDF is complete and can be read.
    WhenShown<TPrintDlg>([&](TPrintDlg *d) {
        AnswerPrintDialog({pdf});
        QTest::mouseClick(d->Button2, Qt::LeftButton);
        QTest::keyClick(d->ScrollBox, Qt::Key_Escape);
    });
    ShowPrintDialog(0, &list, title, mode);
    return PdfContents(pdf);
}

TEST_F(PrintDialogs, TreesPrintTheirFoldersUnderTheRootPath) {
    // Tree rows reuse the fields of a file entry: the level travels in the place of the date stamp
    // and the continuation value in that of the size. The root's level of -1 becomes the largest
    // 32 bit value by the cast. Attribute 0x10 marks a folder.
    tfilecollection tree(50, 100, SortUnsorted, false, true, 0);
    struct Row {
        const char *name;
        int level;
        uint32_t continues;
    } rows[] = {{"d:\\", -1, 0}, {"home", 0, 1}, {"home\\anna", 1, 1}, {"usr", 0, 0}};
    for (const Row &r : rows)
        tree.InsertAt(tree.Count(), new tfileitem(r.name, "", r.continues, 0, uint32_t(r.level),
                                                  tree.Count(), 0x10, 0, 0));
    const std::string text = PrintThroughDialog(tree, "/mnt/root", PrintTree, out + "/tree.pdf");
    for (const char *want : {"/mnt/root", "home", "anna", "usr"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    // Entries hold their path from the root, such as "home\\anna", but a row prints just the last
    // part, since its place in the tree shows the rest.
    EXPECT_EQ(text.find("home\\"), std::string::npos) << text; // names only
}

TEST_F(PrintDialogs, ComparisonRowsPrintBothSidesAndWhatHappens) {
    tfilecollection rows(50, 100, SortUnsorted, false, true, 0);
    auto add = [&](const char *name, uint8_t side, uint8_t action, uint64_t left, uint64_t right) {
        // The constructor takes the size and date of the left side only; those of the right side
        // are set afterwards, together with the side the file is on and the action planned for it.
        auto *r =
            new tCompareFileItem(name, "", uint32_t(left), 0, kStamp, rows.Count(), 0x20, 0, 0);
        r->CompareSide = side;
        r->SyncAction = action;
        r->RightSizeLow = uint32_t(right);
        r->RightDateTime = kStamp;
        rows.InsertAt(rows.Count(), r);
    };
    // The rows cover a folder heading, a file on the left only that is to be copied to the right,
    // and a file on both sides that is to be copied to the left.
    add("sub", CS_HEADING, SA_NONE, 0, 0);
    add("only-left.txt", CS_LEFT, SA_COPY_RIGHT, 1234567, 0);
    add("both.txt", CS_BOTH, SA_COPY_LEFT, 10, 20);
    const std::string text =
        PrintThroughDialog(rows, "/a<->/b", PrintSyncResults, out + "/sync.pdf");
    for (const char *want : {"/a<->/b", "sub", "only-left.txt", "1,234,567", "->", "<-"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    // "both.txt" stands on both sides.
    const size_t first = text.find("both.txt");
    // The second search starts one character further on, so it can only succeed on another
    // occurrence of the name.
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(text.find("both.txt", first + 1), std::string::npos) << text;
}

TEST_F(PrintDialogs, CtrlPInTheViewerPrintsTheFileShown) {
    const std::string file = out + "/shown.txt";
    qvtest::WriteFile(file, "viewer line one\nviewer line two\n");
    HWND h = OpenLister(0, ListerFileList{"", {LinuxToProgram(file)}, false});
    TLister *lister = ListerOfHandle(h);
    ASSERT_NE(lister, nullptr);
    const std::string pdf = out + "/viewer.pdf";
    // The key press below returns only after the print dialog has been answered and the job is
    // done, so the answer is queued first and the PDF can be read straight away.
    AnswerPrintDialog({pdf});
    QTest::keyClick(lister, Qt::Key_P, Qt::ControlModifier);
    const std::string text = PdfContents(pdf);
    EXPECT_NE(text.find("viewer line two"), std::string::npos) << text;
    delete lister;
}

// The viewer's print settings, opened from the viewer's menu: a font
// chosen replaces the default, a "default" box removes its key, the
// margins go in the user's unit, Cancel writes nothing; the printer setup
// changes the current printer only on OK.
TEST_F(PrintDialogs, TheViewersPrintSettingsKeepFontsAndMargins) {
    // Only Font5 is set, so one font button starts from the stored value and the other from the
    // built-in default. The settings have to be loaded again after the file is rewritten.
    WriteMain("[Lister]\nFont5=DejaVu Sans,12,B\n");
    LoadSettings();
    const bool inches = InchUnits();
    const auto savedPick = TPrintConfDlg::PickFont;
    bool fixedOnly = false;
    TPrintConfDlg::PickFont = [&fixedOnly](QWidget *, QFont &f, bool fixedPitch) {
        fixedOnly = fixedPitch;
        f = QFont("DejaVu Sans Mono", 9);
        return true;
    };
    const std::string file = out + "/shown.txt";
    qvtest::WriteFile(file, "text\n");
    HWND h = OpenLister(0, ListerFileList{"", {LinuxToProgram(file)}, false});
    TLister *lister = ListerOfHandle(h);
    ASSERT_NE(lister, nullptr);
    QAction *setup = lister->MenuAction("Printsetup1");
    ASSERT_NE(setup, nullptr);
    // The checks in the handler run only if the dialog opens. The flag makes the test fail when it
    // does not, instead of passing with nothing checked.
    bool shown = false;
    WhenShown<TPrintConfDlg>([&](TPrintConfDlg *d) {
        shown = true;
        EXPECT_TRUE(d->id_PrinterDefault->isChecked());
        EXPECT_EQ(d->id_PrinterButton->text().toStdString(), "Courier New,10");
        EXPECT_FALSE(d->id_PrinterVarDefault->isChecked());
        EXPECT_EQ(d->id_PrinterVarButton->text().toStdString(), "DejaVu Sans,12,B");
        EXPECT_EQ(d->PrinterButton->text(), CurrentPrinterName());
        EXPECT_EQ(d->LeftEdit->text().toStdString(), LengthText(200, inches));
        // Picking a font must do two things: show the new font on the button and clear the default
        // box beside it, since the setting is no longer the default.
        QTest::mouseClick(d->id_PrinterButton, Qt::LeftButton);
        EXPECT_TRUE(fixedOnly);
        EXPECT_EQ(d->id_PrinterButton->text().toStdString(), "DejaVu Sans Mono,9");
        EXPECT_FALSE(d->id_PrinterDefault->isChecked());
        QTest::mouseClick(d->id_PrinterVarDefault, Qt::LeftButton);
        d->LeftEdit->setText(inches ? "1" : "25.4");
        // Text that is no number is not refused; it is stored as a margin of 0, as the check on
        // TopMargin shows.
        d->TopEdit->setText("not a number");
        QTest::mouseClick(d->OK, Qt::LeftButton);
    });
    setup->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(Crudini(MainIni(), "Lister", "Font4"), "DejaVu Sans Mono,9");
    // Going back to the default removes the key altogether and does not write the default font
    // into it, so the name must not occur anywhere in the file.
    EXPECT_EQ(qvtest::ReadFile(MainIni()).find("Font5"), std::string::npos);
    EXPECT_EQ(Crudini(MainIni(), "Lister", "LeftMargin"), "254");
    EXPECT_EQ(Crudini(MainIni(), "Lister", "TopMargin"), "0");
    EXPECT_EQ(ListerLeftMargin.Read(), 254);

    // Cancel writes nothing; a cancelled printer setup keeps the printer.
    const std::string before = qvtest::ReadFile(MainIni());
    WhenShown<TPrintConfDlg>([&](TPrintConfDlg *d) {
        d->LeftEdit->setText("3");
        // The printer button opens Qt's print dialog as well, so its rejecting answer is queued
        // before the click.
        AnswerPrintDialog({out + "/unused.pdf", "all", 1, 1, true});
        QTest::mouseClick(d->PrinterButton, Qt::LeftButton);
        EXPECT_EQ(d->PrinterButton->text(), PdfPrinterName());
        QTest::keyClick(d->LeftEdit, Qt::Key_Escape);
    });
    EXPECT_FALSE(ShowViewerPrintSettings(0));
    EXPECT_EQ(qvtest::ReadFile(MainIni()), before);
    EXPECT_EQ(CurrentPrinterName(), PdfPrinterName());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(out + "/unused.pdf")));
    TPrintConfDlg::PickFont = savedPick;
    delete lister;
}

// A field that does not exist gives "(missing)", which a failing check can tell apart from a field
// that is there but empty.
std::string FieldText(TINFODLG *d, const char *name) {
    auto *e = d->findChild<QLineEdit *>(name);
    return e ? e->text().toStdString() : "(missing)";
}

TEST_F(PrintDialogs, SystemInformationShowsThisMachine) {
    std::map<std::string, std::string> got;
    WhenShown<TINFODLG>([&](TINFODLG *d) {
        // The texts are copied out while the dialog is open, because its widgets can no longer be
        // relied on once ShowSystemInfo has returned.
        for (const char *n : {"info_cpu", "info_memory", "info_kernel", "info_resolution",
                              "info_uptime", "id_NetComputername", "id_Netusername", "info_copro"})
            got[n] = FieldText(d, n);
        // Ctrl+Tab walks the pages, wrapping around.
        QTest::keyClick(d, Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(d->TabbedNotebook1->currentIndex(), 1);
        QTest::keyClick(d, Qt::Key_PageUp, Qt::ControlModifier);
        QTest::keyClick(d, Qt::Key_PageUp, Qt::ControlModifier);
        // From page 1, the first Page Up leads to page 0 and the second wraps around to the last
        // page, which is 2.
        EXPECT_EQ(d->TabbedNotebook1->currentIndex(), 2);
        QTest::keyClick(d, Qt::Key_Return);
    });
    ShowSystemInfo(0);
    const std::string memKb = qvtest::Shell("awk '/^MemTotal:/ {print $2}' /proc/meminfo");
    std::string grouped;
    // A comma goes before each digit that has a multiple of three digits left, itself included,
    // but never before the first: 16384256 becomes 16,384,256.
    for (size_t i = 0; i < memKb.size(); ++i) {
        if (i > 0 && (memKb.size() - i) % 3 == 0)
            grouped += ',';
        grouped += memKb[i];
    }
    EXPECT_EQ(got["info_memory"], grouped + " k");
    EXPECT_EQ(got["info_kernel"], qvtest::Shell("uname -r"));
    const std::string model = qvtest::Shell("lscpu | sed -n 's/^Model name: *//p' | head -1");
    // Not every machine reports a model name; without one there is nothing to compare.
    if (!model.empty())
        EXPECT_NE(got["info_cpu"].find(model), std::string::npos) << got["info_cpu"];
    const QSize screen = QGuiApplication::primaryScreen()->size();
    // A search limited to position 0 tests for a prefix: width and height must match, while what
    // follows the second "x" is left open.
    EXPECT_EQ(got["info_resolution"].rfind(
                  std::to_string(screen.width()) + "x" + std::to_string(screen.height()) + "x", 0),
              0u)
        << got["info_resolution"];
    EXPECT_EQ(got["id_NetComputername"], qvtest::Shell("cat /proc/sys/kernel/hostname"));
    EXPECT_EQ(got["id_Netusername"], qvtest::Shell("id -un"));
    // The time since the start is /proc/uptime's, give or take a few seconds.
    int h = 0, m = 0, s = 0;
    // All three numbers must be read, or the sum below would be formed from zeros.
    ASSERT_EQ(std::sscanf(got["info_uptime"].c_str(), "%dh %dm %ds", &h, &m, &s), 3);
    const double up = std::stod(qvtest::Shell("cut -d' ' -f1 /proc/uptime"));
    // The dialog was read a little before /proc/uptime, so the two may differ by up to 30 seconds.
    EXPECT_NEAR(h * 3600 + m * 60 + s, up, 30);
    // The -w option matches "fpu" only as a whole word, so a longer flag name that contains it
    // does not count.
    const bool fpu = !qvtest::Shell("grep -w -m1 fpu /proc/cpuinfo").empty();
    EXPECT_EQ(got["info_copro"], fpu ? "present" : "absent");
}

} // namespace
