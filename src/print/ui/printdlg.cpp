// The print dialog of lists (see printdlg.h).
#include "print/ui/printdlg.h"

#include "platform/core/dialogs.h"
#include "platform/ui/formhandle.h"
#include "print/printrun.h"
#include "print/printsettings.h"
#include "print/ui/margindl.h"
#include "print/ui/printjob.h"
#include "print/ui/printpreview.h"
#include "shared/fileitem.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Lets the user preview, set up and print a file list, with one laid-out document, doc_, feeding
// both the preview widget and the print run. The constructor fills the controls from the stored
// settings, then Paginate builds doc_ from the rows, the printer's paper, the margins and the
// font, and ScalePreview sizes the page widget. Changes of printer, font, paper or margins come
// back through Paginate, while zoom and page changes only touch the preview. Print runs the system
// dialog, lays out again and sends the chosen pages, with printing_ holding off a second run or a
// close. CloseQuery stores the font choice.
QString Q(const std::string &s) {
    return QString::fromStdString(s);
}

// Carries the result out of the modal dialog: ShowPrintDialogNow clears it, Print sets it, and it
// is read once the dialog has closed.
bool g_printedSomething = false;

} // namespace

// The controls get their starting values before any signal is connected, so filling them doesn't
// trigger Paginate while printer_ and doc_ are still null. The rows are built once here and reused
// by each later layout; a null list leaves them empty.
TPrintDlg::TPrintDlg(QWidget *ownerComponent, tfilecollection *list, const std::string &title,
                     int mode)
    : tMorvaForm(ownerComponent), mode_(mode), title_(title.substr(0, 259)) {
    setObjectName("TPrintDlg");
    setWindowTitle(Q(TextById(texts::kPrintDirCaption)));
    setSizeGripEnabled(true);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    if (list)
        rows_ = RowsOfList(*list, mode, title_);

    auto *bar = new QHBoxLayout;
    PrinterBox = new QComboBox(this);
    PrinterBox->setObjectName("PrinterBox");
    PrinterBox->addItems(PrinterNames());
    PrinterBox->setCurrentText(CurrentPrinterName());
    FontBox = new QComboBox(this);
    FontBox->setObjectName("FontBox");
    QStringList families = QFontDatabase::families();
    families.removeDuplicates();
    families.sort(Qt::CaseInsensitive);
    FontBox->addItems(families);
    FontBox->setMaxVisibleItems(16);
    FontSizeBox = new QComboBox(this);
    FontSizeBox->setObjectName("FontSizeBox");
    FontSizeBox->setEditable(true);
    // The box is editable, so a size beyond 35 can be typed; FontSpec limits what is accepted.
    for (int s = 1; s <= 35; ++s)
        FontSizeBox->addItem(QString::number(s));
    FontBoldButton = new QToolButton(this);
    FontBoldButton->setObjectName("FontBoldButton");
    FontBoldButton->setText("B");
    FontBoldButton->setCheckable(true);
    FontItalicButton = new QToolButton(this);
    FontItalicButton->setObjectName("FontItalicButton");
    FontItalicButton->setText("i");
    FontItalicButton->setCheckable(true);
    SizeBox = new QComboBox(this);
    SizeBox->setObjectName("SizeBox");
    // The order of these '|'-separated items must match the index cases in ScalePreview: fit to
    // width, whole page, then steps of 25 percent.
    SizeBox->addItems(Q(TextById(texts::kZoomItems)).split(u'|'));
    PageBox = new QComboBox(this);
    PageBox->setObjectName("PageBox");
    Button1 = new QPushButton(Q(TextById(texts::kPrintSetupButton)), this);
    Button1->setObjectName("Button1");
    Button4 = new QPushButton(Q(TextById(texts::kPrintMarginsButton)), this);
    Button4->setObjectName("Button4");
    Button2 = new QPushButton(Q(TextById(texts::kPrintPrintButton)), this);
    Button2->setObjectName("Button2");
    Button2->setDefault(true);
    DuplexBox = new QCheckBox(Q(TextById(texts::kDuplexBoxText)), this);
    DuplexBox->setObjectName("DuplexBox");
    for (QWidget *w : std::initializer_list<QWidget *>{
             PrinterBox, FontBox, FontSizeBox, FontBoldButton, FontItalicButton, SizeBox, PageBox,
             Button1, Button4, Button2, DuplexBox})
        bar->addWidget(w);

    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName("ScrollBox");
    ScrollBox->setAlignment(Qt::AlignHCenter);
    ScrollBox->setFocusPolicy(Qt::StrongFocus);
    page = new PrintPreviewPage(ScrollBox);
    ScrollBox->setWidget(page);
    auto *box = new QVBoxLayout(this);
    box->addLayout(bar);
    box->addWidget(ScrollBox, 1);
    resize(900, 700);

    // The stored font.
    const QString face = Q(PrintFontName.Read());
    // Falls back in order: the stored face, then Arial, then the first family listed, so a stored
    // font that has since been removed doesn't leave the choice to chance.
    FontBox->setCurrentText(FontBox->findText(face) >= 0      ? face
                            : FontBox->findText("Arial") >= 0 ? QString("Arial")
                                                              : FontBox->itemText(0));
    FontSizeBox->setCurrentText(QString::number(PrintFontSize.Read()));
    const std::string flags = PrintFontFlags.Read();
    // The same letters that CloseQuery writes; their order in the string doesn't matter.
    FontBoldButton->setChecked(flags.find('B') != std::string::npos);
    FontItalicButton->setChecked(flags.find('I') != std::string::npos);

    // Paginate dereferences printer_ and uses margins_ and header_, so both steps have to come
    // before it.
    printer_ = MakeCurrentPrinter();
    ReadMargins();
    Paginate();

    connect(PrinterBox, &QComboBox::currentIndexChanged, this, [this] { PrinterBoxChange(); });
    connect(FontBox, &QComboBox::currentIndexChanged, this, [this] { Paginate(); });
    connect(FontSizeBox, &QComboBox::currentTextChanged, this, [this] { Paginate(); });
    connect(FontBoldButton, &QToolButton::toggled, this, [this] { Paginate(); });
    connect(FontItalicButton, &QToolButton::toggled, this, [this] { Paginate(); });
    connect(SizeBox, &QComboBox::currentIndexChanged, this, [this] { ScalePreview(); });
    connect(PageBox, &QComboBox::currentIndexChanged, this,
            [this](int index) { page->SetPage(index + 1); });
    connect(Button1, &QPushButton::clicked, this, [this] { Setup(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Margins(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Print(); });
    // The filter sees only keys sent to ScrollBox itself, which is why the box also takes the
    // focus at the start.
    ScrollBox->installEventFilter(this);
    ScrollBox->setFocus();
}

// Defined here because the header only forward-declares QPrinter, and the unique_ptr member needs
// the complete type to delete it.
TPrintDlg::~TPrintDlg() = default;

// An empty page box has index -1, which still gives page 1.
int TPrintDlg::SelectedPage() const {
    return std::max(0, PageBox->currentIndex()) + 1;
}

PrintFontSpec TPrintDlg::FontSpec() const {
    PrintFontSpec f;
    f.face = FontBox->currentText().toStdString();
    bool ok = false;
    const int size = FontSizeBox->currentText().toInt(&ok);
    // The size is free text: "12" gives 12, "abc" or "0" gives 10, and "900" is cut to 500.
    f.points = ok && size > 0 ? std::min(size, 500) : 10;
    f.bold = FontBoldButton->isChecked();
    f.italic = FontItalicButton->isChecked();
    return f;
}

void TPrintDlg::ReadMargins() {
    margins_ = PrintMargins{PrintLeftMargin.Read(), PrintRightMargin.Read(), PrintTopMargin.Read(),
                            PrintBottomMargin.Read(), PrintHeaderMargin.Read()};
    header_ = PrintHeaderText.Read();
}

// Rebuilds the document from the current state. The preview keeps only a raw pointer to doc_, and
// replacing doc_ destroys the old pages, so SetDocument has to follow before the widget can paint
// again.
void TPrintDlg::Paginate() {
    ListPrintOptions o;
    o.geometry = ComputePageGeometry(PaperOf(*printer_), margins_);
    o.font = FontSpec();
    o.headerText = header_;
    o.title = title_;
    doc_ = std::make_unique<ListPages>(rows_, mode_, o);
    const int keep = PageBox->currentIndex();
    // Refilling the box would emit index changes and send the preview through passing page
    // numbers; the blocker lasts to the end of the function, and SetDocument then passes the final
    // page.
    const QSignalBlocker block(PageBox);
    PageBox->clear();
    for (int p = 1; p <= doc_->PageCount(); ++p)
        PageBox->addItem(Q(TextById(texts::kPageWord)) + " " + QString::number(p));
    // Stays on the same page where it can: with page 8 showing (index 7) and only 5 pages now,
    // index 4 and so page 5 is selected. On the first call the index is -1 and becomes 0.
    PageBox->setCurrentIndex(std::clamp(keep, 0, doc_->PageCount() - 1));
    page->SetDocument(doc_.get(), SelectedPage());
    ScalePreview();
}

// Sets the pixel size of the page widget; the layout stays as it is. doc_ must exist. Take a page
// 1.4 times as high as wide in a 900 x 600 box for the cases below.
void TPrintDlg::ScalePreview() {
    const PageGeometry &g = doc_->Geometry();
    const double aspect = double(g.pageHeight) / double(std::max(1, g.pageWidth));
    const QSize box = ScrollBox->viewport()->size();
    const int bar = ScrollBox->verticalScrollBar()->sizeHint().width();
    int w = 0, h = 0;
    switch (SizeBox->currentIndex()) {
    case 0:
        w = std::max(50, box.width() - 4);
        // The page will need a vertical scroll bar, so its width is taken off to avoid a
        // horizontal one as well. In the example 896 gives a height of 1254, above 600; with a bar
        // of 16 the width becomes 880 and the height 1232.
        if (w * aspect > box.height())
            w = std::max(50, w - bar);
        h = int(w * aspect);
        break;
    case 1:
        // Fits the height first: 596 high gives 425 wide. In a box only 300 wide that is too much,
        // so the width becomes 296 and the height 414.
        h = std::max(50, box.height() - 4);
        w = int(h / aspect);
        if (w > box.width() - 4) {
            w = std::max(50, box.width() - 4);
            h = int(w * aspect);
        }
        break;
    default: {
        // Index 2 is a factor of 0.25 and index 5 is 1.0, applied to the page size in the
        // geometry's own units.
        const double factor = (SizeBox->currentIndex() - 1) * 0.25;
        w = int(g.pageWidth * factor);
        h = int(g.pageHeight * factor);
    }
    }
    page->setFixedSize(w, h);
    page->update();
}

void TPrintDlg::resizeEvent(QResizeEvent *event) {
    tMorvaForm::resizeEvent(event);
    // ScalePreview reads doc_, which is null until the first Paginate.
    if (doc_)
        ScalePreview();
}

// Handles Page Up and Page Down itself and returns true so that the scroll area doesn't scroll a
// second time. Other events go on to the base class.
bool TPrintDlg::eventFilter(QObject *obj, QEvent *event) {
    if (obj == ScrollBox && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_PageDown || key == Qt::Key_PageUp) {
            // Half a box at a time; past the page's end the next page
            // shows from its top, before its start the previous one from
            // its bottom.
            QScrollBar *bar = ScrollBox->verticalScrollBar();
            // At least 1, so that a very low viewport still moves. The scroll bar limits the sum
            // itself: from 500 with a step of 300 and a maximum of 700 it stops at 700, and the
            // next Page Down turns the page.
            const int half = std::max(1, ScrollBox->viewport()->height() / 2);
            const int index = PageBox->currentIndex();
            if (key == Qt::Key_PageDown) {
                if (bar->value() < bar->maximum()) {
                    bar->setValue(bar->value() + half);
                } else if (index + 1 < PageBox->count()) {
                    // The index change reaches the preview through the PageBox connection; the
                    // widget keeps its size, so the scroll range is still right for the new page.
                    PageBox->setCurrentIndex(index + 1);
                    bar->setValue(0);
                }
            } else if (bar->value() > 0) {
                bar->setValue(bar->value() - half);
            } else if (index > 0) {
                PageBox->setCurrentIndex(index - 1);
                bar->setValue(bar->maximum());
            }
            return true;
        }
    }
    return tMorvaForm::eventFilter(obj, event);
}

// The name is set first because MakeCurrentPrinter reads it. The new printer may have other paper,
// hence the new layout.
void TPrintDlg::PrinterBoxChange() {
    SetCurrentPrinterName(PrinterBox->currentText());
    printer_ = MakeCurrentPrinter();
    Paginate();
}

void TPrintDlg::Setup() {
    PrintChoice choice;
    choice.pageCount = doc_->PageCount();
    // The setup is the print dialog without printing: the chosen printer and
    // paper become current.
    if (!RunPrintDialog(this, *printer_, choice))
        return;
    // The dialog changed *printer_ in place; the new paper reaches the preview only through a new
    // layout.
    Paginate();
}

void TPrintDlg::Margins() {
    if (!ShowMarginsDialog(HandleOfWidget(this)))
        return;
    // The layout uses the copies in margins_ and header_, so they are read again before it.
    ReadMargins();
    Paginate();
}

// Refuses to close during a job, since the print run still uses this dialog's printer_ and doc_.
// Otherwise stores the font settings for the next time.
bool TPrintDlg::CloseQuery() {
    if (printing_)
        return false;
    PrintFontName.Write(FontBox->currentText().toStdString());
    // Stores the checked size instead of the typed text, so unusable input is saved as 10.
    PrintFontSize.Write(FontSpec().points);
    std::string flags;
    if (FontBoldButton->isChecked())
        flags += "B";
    if (FontItalicButton->isChecked())
        flags += "I";
    PrintFontFlags.Write(flags);
    return true;
}

// printing_ is needed because PrintDocumentPages processes events between pages, so another call
// or a close request can arrive before this one returns.
void TPrintDlg::Print() {
    const HWND self = HandleOfWidget(this);
    if (printing_) {
        MessageBox(self, TextById(texts::kPrintInProgress), "Quorvane", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Taken before the dialog, because Paginate replaces doc_ and the old counts would be gone.
    const int linesBefore = doc_->LinesPerPage(), pagesBefore = doc_->PageCount();
    PrintChoice choice;
    choice.pageCount = doc_->PageCount();
    choice.currentPage = SelectedPage();
    if (!RunPrintDialog(this, *printer_, choice))
        return;
    // The dialog may have chosen another printer or paper.
    Paginate();
    if (doc_->LinesPerPage() != linesBefore || doc_->PageCount() != pagesBefore) {
        if (MessageBox(self, TextById(texts::kPrinterSettingsChanged), "Quorvane",
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        // As many pages as the old document had means all of them were chosen, so the list is
        // rebuilt for the new count: all of 10 becomes all of 12. A shorter choice keeps its page
        // numbers.
        if (choice.pages.size() == size_t(pagesBefore))
            choice.pages = PageSequence(1, 0, doc_->PageCount());
    }
    const std::string job = "Quorvane - " + title_;
    printing_ = true;
    if (!DuplexBox->isChecked() || choice.pages.size() < 2) {
        g_printedSomething |= PrintDocumentPages(this, *printer_, *doc_, choice.pages, job) > 0;
    } else {
        // Manual double-sided printing: the front pages, then the backs.
        std::vector<int> front, back;
        // Splits by position in the choice, not by page number: pages 4 to 7 give fronts 4 and 6,
        // backs 5 and 7.
        for (size_t i = 0; i < choice.pages.size(); ++i)
            (i % 2 == 0 ? front : back).push_back(choice.pages[i]);
        const std::string caption = TextById(texts::kDuplexCaption);
        bool frontDone = true;
        if (MessageBox(self, TextById(texts::kDuplexFront), caption,
                       MB_OKCANCEL | MB_ICONASTERISK) == IDOK)
            frontDone = PrintDocumentPages(this, *printer_, *doc_, front, job) > 0;
        if (frontDone && MessageBox(self, TextById(texts::kDuplexBack), caption,
                                    MB_OKCANCEL | MB_ICONASTERISK) == IDOK) {
            // The backs go to a file of their own next to the fronts' file.
            const QString file = printer_->outputFileName();
            // For example "list.pdf" becomes "list-back.pdf"; without a separate name the second
            // run would replace the fronts.
            if (!file.isEmpty() && printer_->outputFormat() == QPrinter::PdfFormat)
                printer_->setOutputFileName(file.endsWith(".pdf", Qt::CaseInsensitive)
                                                ? file.left(file.size() - 4) + "-back.pdf"
                                                : file + "-back");
            g_printedSomething |= PrintDocumentPages(this, *printer_, *doc_, back, job) > 0;
            // Puts the fronts' name back, so a later run from this dialog doesn't start from the
            // "-back" name.
            printer_->setOutputFileName(file);
        }
        g_printedSomething |= frontDone;
    }
    printing_ = false;
    page->update();
}

bool ShowPrintDialogNow(HWND owner, tfilecollection *list, const std::string &title, int mode) {
    if (PrinterNames().isEmpty()) {
        MessageBox(owner, TextById(texts::kNoPrinters), "Quorvane", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // Cleared for each dialog, since the flag outlives the one before.
    g_printedSomething = false;
    TPrintDlg dlg(nullptr, list, title, mode);
    dlg.ShowModalOver(owner != 0 ? owner : MainFormHandle());
    return g_printedSomething;
}
