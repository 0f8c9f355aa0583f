// The preview of a printed page (see printpreview.h).
#include "print/ui/printpreview.h"

#include "print/pagelayout.h"

#include <QPainter>

// Paints one page of a document it doesn't own, scaled to the widget's size, so the caller must
// keep the document alive or set another.
PrintPreviewPage::PrintPreviewPage(QWidget *parent) : QWidget(parent) {
    setObjectName("page");
    setAutoFillBackground(false);
}

void PrintPreviewPage::SetDocument(const PrintDocument *doc, int page) {
    doc_ = doc;
    page_ = page;
    update();
}

void PrintPreviewPage::SetPage(int page) {
    page_ = page;
    update();
}

void PrintPreviewPage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (!doc_)
        return;
    const PageGeometry &g = doc_->Geometry();
    // From here on coordinates are page units, which is why the border was drawn earlier in
    // pixels.
    SetUpPagePainter(p, g, width(), height());
    // Width 0 is a cosmetic pen: one pixel at any zoom.
    p.setPen(QPen(QColor(192, 192, 192), 0));
    p.drawLine(g.left, 0, g.left, g.pageHeight);
    p.drawLine(g.pageWidth - g.right, 0, g.pageWidth - g.right, g.pageHeight);
    p.drawLine(0, g.header, g.pageWidth, g.header);
    p.drawLine(0, g.top, g.pageWidth, g.top);
    p.drawLine(0, g.pageHeight - g.bottom, g.pageWidth, g.pageHeight - g.bottom);
    doc_->DrawPage(p, page_);
}
