// Percent bar (see cpercent.h).
#include "shared/widgets/cpercent.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

// Draws a percentage as a filled bar with its text on top. SetPercent stores the clamped value and
// chooses between painting at once and queueing a paint. paintEvent works from the stored value
// alone, so skipped steps lose nothing.
TPercentPanel::TPercentPanel(QWidget *parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
}

void TPercentPanel::SetPercent(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (percent == percent_)
        return;
    percent_ = percent;
    constexpr qint64 kRepaintEveryMs = 40;
    // The timer restarts only after a direct repaint. With changes at 0, 10 and 50 ms, the first
    // and third are drawn at once and the second is queued.
    if (lastRepaint_.isValid() && lastRepaint_.elapsed() < kRepaintEveryMs) {
        update();
        return;
    }
    repaint();
    lastRepaint_.restart();
}

QSize TPercentPanel::sizeHint() const {
    QFontMetrics fm(font());
    return {fm.horizontalAdvance("100 %") + 20, std::max(23, fm.height() + 6)};
}

QSize TPercentPanel::minimumSizeHint() const {
    return sizeHint();
}

void TPercentPanel::paintEvent(QPaintEvent *event) {
    QFrame::paintEvent(event);
    QPainter p(this);
    // The bar fills the inside of the bevel, one pixel in on every side.
    QRect inner = contentsRect().adjusted(1, 1, -1, -1);
    // At 42 percent of 200 pixels w is 84, and the rest takes the other 116, so the two parts meet
    // without a gap.
    int w = static_cast<int>(std::lround(inner.width() * percent_ / 100.0));
    QRect done(inner.left(), inner.top(), w, inner.height());
    QRect rest(inner.left() + w, inner.top(), inner.width() - w, inner.height());
    p.fillRect(rest, palette().color(QPalette::Base));
    p.fillRect(done, palette().color(QPalette::Highlight));
    QString text = QString::number(percent_) + " %";
    p.setPen(palette().color(QPalette::Text));
    p.drawText(inner.adjusted(0, 0, 0, -1), Qt::AlignCenter | Qt::TextSingleLine, text);
    // The second pass is clipped to the filled part, which recolours just the pieces of the text
    // lying over the bar.
    p.setClipRect(done);
    p.setPen(palette().color(QPalette::HighlightedText));
    p.drawText(inner.adjusted(0, 0, 0, -1), Qt::AlignCenter | Qt::TextSingleLine, text);
}
