// Panel with its own caption drawing (see mypanel.h).
#include "shared/widgets/mypanel.h"

#include <QPainter>

TMyPanel::TMyPanel(QWidget *parent) : QFrame(parent) {
    setAutoFillBackground(false);
}

void TMyPanel::SetCaption(const QString &caption) {
    caption_ = caption;
    // The drawn caption is what assistive tools read out.
    setAccessibleName(caption);
    update();
}

void TMyPanel::SetRightLine(bool on) {
    rightLine_ = on;
    // A hidden panel only stores the flag; its next paint picks it up.
    if (isVisible())
        repaint();
}

void TMyPanel::paintEvent(QPaintEvent *e) {
    QFrame::paintEvent(e);
    bool selfDrawn = false;
    if (OnPaint) {
        OnPaint(this, selfDrawn);
        // Returning before the QPainter below exists lets the handler open its own painter on the
        // panel, as Qt allows one active painter per widget.
        if (selfDrawn)
            return;
    }
    QPainter p(this);
    QRect r = contentsRect();
    p.fillRect(r, palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(r.adjusted(1, 0, 0, 0),
               static_cast<int>(Alignment) | Qt::AlignVCenter | Qt::TextSingleLine |
                   Qt::TextExpandTabs,
               caption_);
    if (rightLine_) {
        p.setPen(palette().color(QPalette::Light));
        // At 100 by 20 pixels the light line runs at x 99 and the dark one at x 98, both from y 0
        // to 18, leaving the bottom row untouched.
        p.drawLine(width() - 1, 0, width() - 1, height() - 2);
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(width() - 2, 0, width() - 2, height() - 2);
    }
}
