// The print dialog of lists ("Print directory"): a preview of the pages the
// printer will get, the printer, the font, the zoom and the page, the
// margins dialog and the printer setup, and the print run with page ranges
// and manual double-sided printing. The preview and the printer draw the
// same laid-out document, so the preview's page count is the printed one.
#pragma once

#include "print/listpages.h"
#include "shared/widgets/morvform.h"

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QPrinter;
class QScrollArea;
class QToolButton;
class PrintPreviewPage;
class tfilecollection;

class TPrintDlg : public tMorvaForm {
    Q_OBJECT
  public:
    TPrintDlg(QWidget *ownerComponent, tfilecollection *list, const std::string &title, int mode);
    ~TPrintDlg() override;

    // The laid-out pages (the preview's and the printer's).
    const ListPages &Document() const { return *doc_; }
    int SelectedPage() const; // 1-based
    bool CloseQuery() override;

    QComboBox *FontBox = nullptr, *FontSizeBox = nullptr, *SizeBox = nullptr;
    QComboBox *PageBox = nullptr, *PrinterBox = nullptr;
    QToolButton *FontBoldButton = nullptr, *FontItalicButton = nullptr;
    QPushButton *Button1 = nullptr, *Button4 = nullptr, *Button2 = nullptr;
    QCheckBox *DuplexBox = nullptr;
    QScrollArea *ScrollBox = nullptr;
    PrintPreviewPage *page = nullptr;

  protected:
    bool eventFilter(QObject *obj, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

  private:
    void ReadMargins();
    void Paginate();
    void ScalePreview();
    void PrinterBoxChange();
    void Setup();
    void Margins();
    void Print();
    PrintFontSpec FontSpec() const;

    int mode_;
    std::string title_;
    std::vector<PrintRow> rows_;
    PrintMargins margins_;
    std::string header_;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<ListPages> doc_;
    bool printing_ = false;
};

// Opens the print dialog for `list` (kept by the caller); false when it was
// closed without printing.
bool ShowPrintDialogNow(HWND owner, tfilecollection *list, const std::string &title, int mode);
