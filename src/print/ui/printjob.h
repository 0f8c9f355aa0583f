// Printing a laid-out document: the printer the user works with (kept for
// the run of the program), the system's print dialog with its page ranges,
// and the printing window that shows the page being printed and cancels
// the job. A document printed to a file is written whole as PDF and appears
// under its name only when complete.
#pragma once

#include "print/pagelayout.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPrinter;
class QPushButton;
class QWidget;

// The pseudo printer that writes PDF files; always offered.
QString PdfPrinterName();
// The printers to choose from: the system's queues, then the PDF file.
QStringList PrinterNames();
// The printer of this run (the system's default at first).
QString CurrentPrinterName();
void SetCurrentPrinterName(const QString &name);
// A printer object for the current printer, drawing on the whole page.
std::unique_ptr<QPrinter> MakeCurrentPrinter();
// The paper of a printer.
PaperFrame PaperOf(const QPrinter &printer);

// "Printing...": the page being printed and Cancel.
class TPrintForm : public QDialog {
    Q_OBJECT
  public:
    TPrintForm(QWidget *owner, const std::string &title);
    void ShowPage(int page);
    bool Aborted() const { return aborted_; }

    QLabel *ProgressLabel = nullptr;
    QPushButton *AbortButton = nullptr;

  private:
    bool aborted_ = false;
};

// What the print dialog offers and what the user chose.
struct PrintChoice {
    int pageCount = 1;
    int currentPage = 1;
    bool selectionAllowed = false; // text: the viewer's selection
    // Results
    std::vector<int> pages; // pages chosen (all, a range or the current page)
    bool selectionOnly = false;
};

// Runs the system print dialog for `printer`; false on Cancel. On OK the
// printer holds the chosen device and output file.
bool RunPrintDialog(QWidget *owner, QPrinter &printer, PrintChoice &choice);

// Prints `pages` of `doc` on `printer` with a printing window over `owner`.
// Returns the pages printed; a cancelled job or one that printed nothing
// leaves no output (a PDF file keeps what it held). A file that cannot be
// written is reported.
int PrintDocumentPages(QWidget *owner, QPrinter &printer, const PrintDocument &doc,
                       const std::vector<int> &pages, const std::string &title);
