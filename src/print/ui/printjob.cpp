// Printers, the print dialog and the printing window (see printjob.h).
#include "print/ui/printjob.h"

#include "fileops/opshelpers.h"
#include "platform/core/dialogs.h"
#include "platform/core/formatter.h"
#include "platform/core/fsposix.h"
#include "platform/ui/formhandle.h"
#include "print/printrun.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Keeps the name of the printer in use for this run, makes QPrinter objects for it, and runs the
// system print dialog and the print jobs. The name is checked against the list of printers
// whenever it is read, and MakeCurrentPrinter turns it into a printer set for PDF or for a system
// queue. RunPrintDialog moves the user's page choice from the printer into a PrintChoice, whose
// page list the caller hands to PrintDocumentPages. That one writes a PDF file or paints to the
// printer, and asks TPrintForm before going on whether the user has cancelled.
QString &CurrentName() {
    static QString name;
    return name;
}

QString Q(const std::string &s) {
    return QString::fromStdString(s);
}

} // namespace

QString PdfPrinterName() {
    return Q(TextById(texts::kPdfPrinter));
}

QStringList PrinterNames() {
    QStringList names = QPrinterInfo::availablePrinterNames();
    names.sort(Qt::CaseInsensitive);
    // Added after sorting so that it stays last. It also keeps the list from being empty, which
    // CurrentPrinterName relies on when it takes the first name.
    names.append(PdfPrinterName());
    return names;
}

// Checks the name on each call, so a queue that has disappeared is replaced by the system default,
// or by the first name if there is no usable default. With no queues at all that is the PDF
// printer. The reference stores the replacement for later calls.
QString CurrentPrinterName() {
    QString &name = CurrentName();
    const QStringList names = PrinterNames();
    if (name.isEmpty() || !names.contains(name)) {
        const QString def = QPrinterInfo::defaultPrinterName();
        name = names.contains(def) && !def.isEmpty() ? def : names.front();
    }
    return name;
}

// Takes the name unchecked; CurrentPrinterName replaces it at the next read if no such printer
// exists.
void SetCurrentPrinterName(const QString &name) {
    CurrentName() = name;
}

std::unique_ptr<QPrinter> MakeCurrentPrinter() {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    const QString name = CurrentPrinterName();
    if (name == PdfPrinterName()) {
        printer->setOutputFormat(QPrinter::PdfFormat);
    } else {
        printer->setOutputFormat(QPrinter::NativeFormat);
        printer->setPrinterName(name);
    }
    // Puts the origin at the paper's corner, not at the printable area, so positions are measured
    // from the paper's edge.
    printer->setFullPage(true);
    return printer;
}

PaperFrame PaperOf(const QPrinter &printer) {
    return PaperFrameOf(printer.pageLayout());
}

TPrintForm::TPrintForm(QWidget *owner, const std::string &title) : QDialog(nullptr) {
    // Not a child of the owner: the owner is disabled while the job runs,
    // and that would disable this window's Cancel as well.
    setObjectName("TPrintForm");
    setWindowFlag(Qt::WindowStaysOnTopHint, owner != nullptr);
    setWindowTitle(Q(TextById(texts::kPrintWord) + ": " + title));
    ProgressLabel = new QLabel(this);
    ProgressLabel->setObjectName("ProgressLabel");
    AbortButton = new QPushButton(Q(TextById(texts::kCancelButton)), this);
    AbortButton->setObjectName("AbortButton");
    // Only sets a flag; the job stops when the page callback in PrintDocumentPages next looks at
    // it.
    connect(AbortButton, &QPushButton::clicked, this, [this] { aborted_ = true; });
    auto *box = new QVBoxLayout(this);
    box->addWidget(ProgressLabel);
    box->addWidget(AbortButton, 0, Qt::AlignHCenter);
    setMinimumWidth(240);
}

void TPrintForm::ShowPage(int page) {
    ProgressLabel->setText(Q(TextById(texts::kPageWord)) + " " + QString::number(page));
}

// Reads pageCount, currentPage and selectionAllowed from `choice` and fills in the results. On
// Cancel `choice` is left as it was.
bool RunPrintDialog(QWidget *owner, QPrinter &printer, PrintChoice &choice) {
    QPrintDialog dialog(&printer, owner);
    dialog.setObjectName("PrintDialog1");
    QAbstractPrintDialog::PrintDialogOptions options =
        QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
        QAbstractPrintDialog::PrintCurrentPage | QAbstractPrintDialog::PrintShowPageSize;
    if (choice.selectionAllowed)
        options |= QAbstractPrintDialog::PrintSelection;
    dialog.setOptions(options);
    // An empty document still gets the valid range 1 to 1.
    dialog.setMinMax(1, std::max(1, choice.pageCount));
    dialog.setFromTo(1, std::max(1, choice.pageCount));
    printer.setPrintRange(choice.selectionAllowed ? QPrinter::Selection : QPrinter::AllPages);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    choice.selectionOnly = false;
    switch (printer.printRange()) {
    case QPrinter::Selection:
        choice.selectionOnly = true;
        // A last page of 0 asks for all pages. For a selection the caller has to look at
        // selectionOnly, as the list alone looks like a full print.
        choice.pages = PageSequence(1, 0, choice.pageCount);
        break;
    case QPrinter::PageRange:
        choice.pages = PageSequence(printer.fromPage(), printer.toPage(), choice.pageCount);
        break;
    case QPrinter::CurrentPage:
        choice.pages = {choice.currentPage};
        break;
    default:
        choice.pages = PageSequence(1, 0, choice.pageCount);
        break;
    }
    // The document draws whole pages; copies and collation stay with the printer.
    printer.setFullPage(true);
    // The range now lives in choice.pages, so it is cleared on the printer. This has to come after
    // the switch, which reads it from there.
    printer.setFromTo(0, 0);
    printer.setPrintRange(QPrinter::AllPages);
    return true;
}

// Blocks until the job ends while still handling events, with the owner disabled meanwhile so that
// it takes no input. Returns 0 for a cancelled job even if some pages were already drawn.
int PrintDocumentPages(QWidget *owner, QPrinter &printer, const PrintDocument &doc,
                       const std::vector<int> &pages, const std::string &title) {
    TPrintForm form(owner, title);
    if (owner) {
        const QRect r = owner->frameGeometry();
        form.move(r.center() - QPoint(100, 70));
    }
    form.show();
    if (owner)
        owner->setEnabled(false);
    const PageStartFunc pageStart = [&form](int page) {
        form.ShowPage(page);
        // Lets the page number appear and a click on Cancel arrive; without it the flag could not
        // change during the job.
        QApplication::processEvents();
        return !form.Aborted();
    };
    int printed = 0;
    const std::string file = printer.outputFileName().toStdString();
    // A PDF printer without a file name takes the painter branch below.
    if (printer.outputFormat() == QPrinter::PdfFormat && !file.empty()) {
        const PdfResult r = WritePdfFile(file, doc, pages, title, pageStart);
        printed = r.run.cancelled ? 0 : r.run.printed;
        if (r.error != 0) {
            printed = 0;
            MessageBox(HandleOfWidget(owner),
                       FormatTextV(TextById(texts::kPrintFileFailed), file, FsErrorText(r.error)),
                       kProductCaption, MB_OK | MB_ICONEXCLAMATION);
        }
    } else {
        printer.setDocName(Q(title));
        QPainter painter;
        if (painter.begin(&printer)) {
            const PrintRunResult r = RenderPages(painter, printer, doc, pages, pageStart);
            if (r.cancelled || r.printed == 0) {
                // Aborts before the painter ends, because ending it would complete the job and
                // send it off.
                printer.abort();
                painter.end();
            } else {
                painter.end();
                printed = r.printed;
            }
        }
    }
    // Enabled before the printing window goes, so that the owner can become active again.
    if (owner)
        owner->setEnabled(true);
    form.hide();
    return printed;
}
