// Clickable column header (see headclk.h).
#include "shared/widgets/headclk.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {
constexpr int kBorderGrip = 3; // pixels either side of a border that start a drag
// One pixel more than the grip, so a press and release on the same border reports nothing. A
// section narrower than 8 pixels has no spot that counts as a click.
constexpr int kClickInset = 4; // a release this close to a border reports no click
} // namespace

// Mouse tracking delivers moves with no button held, which mouseMoveEvent needs to show the split
// cursor over a border before any press.
THeaderClick::THeaderClick(QWidget *parent) : QWidget(parent) {
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
}

void THeaderClick::SetSections(const std::vector<Section> &sections) {
    sections_ = sections;
    update();
}

// The index is not checked: it must lie in 0..SectionCount()-1. Neither OnSizing nor OnSized is
// called; those report the user's drags alone.
void THeaderClick::SetSectionWidth(int i, int width) {
    sections_[static_cast<size_t>(i)].width = std::max(0, width);
    update();
}

void THeaderClick::SetSelectedHeader(int section) {
    selected_ = section;
    update();
}

void THeaderClick::SetArrow(int arrow) {
    arrow_ = arrow;
    update();
}

void THeaderClick::SetFlatButtons(bool flat) {
    flat_ = flat;
    if (isVisible())
        repaint();
}

QSize THeaderClick::sizeHint() const {
    int w = 0;
    for (const Section &s : sections_)
        w += s.width;
    return {w, fontMetrics().height() + 6};
}

// Adds up widths to find each right border and returns the first one in reach, so the left one
// wins where two lie close together. With widths 50 and 30 the borders are at 50 and 80: x = 52
// gives 0, x = 84 gives -1.
int THeaderClick::BorderAt(int x) const {
    int right = 0;
    for (int i = 0; i < SectionCount(); ++i) {
        right += sections_[static_cast<size_t>(i)].width;
        if (std::abs(x - right) <= kBorderGrip)
            return i;
    }
    return -1;
}

void THeaderClick::mousePressEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    buttonDown_ = true;
    previousFocus_ = QApplication::focusWidget();
    // Esc arrives in keyPressEvent only while the header has the keyboard focus.
    setFocus();
    // Saved on every left press, before any width can change, as this is what Esc puts back.
    savedWidths_.clear();
    for (const Section &s : sections_)
        savedWidths_.push_back(s.width);
    sizedThisPress_ = false;
    // -1 makes this press a possible click; any other value makes it a drag of that section's
    // right border.
    dragSection_ = BorderAt(e->position().toPoint().x());
    if (dragSection_ >= 0) {
        dragStartX_ = e->position().toPoint().x();
        dragStartWidth_ = sections_[static_cast<size_t>(dragSection_)].width;
    }
}

void THeaderClick::mouseMoveEvent(QMouseEvent *e) {
    const int x = e->position().toPoint().x();
    if (buttonDown_ && dragSection_ >= 0) {
        // Measured from the press, not from the last move, so rounding or a stop at 0 leaves no
        // drift. A section 80 wide, grabbed at 82 and moved to 112, becomes 80 + 112 - 82 = 110.
        int width = std::max(0, dragStartWidth_ + x - dragStartX_);
        sections_[static_cast<size_t>(dragSection_)].width = width;
        // From here on the release reports OnSized, even if the border is dragged back to where it
        // began.
        sizedThisPress_ = true;
        if (OnSizing)
            OnSizing(this, dragSection_, width);
        update();
        return;
    }
    setCursor(BorderAt(x) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
}

// Repaints at once rather than through update(), so the header already shows the final width while
// OnSized runs.
void THeaderClick::Sized(int section, int width) {
    repaint();
    if (OnSized)
        OnSized(this, section, width);
}

// Common end of a press, reached from the release and from Esc. After Esc buttonDown_ is false, so
// the later button release does nothing. The hooks run before the press state is reset at the
// bottom, so the header must still exist when they return.
void THeaderClick::FinishPress(QPoint pos, bool reportClick) {
    if (!buttonDown_)
        return;
    if (previousFocus_ && previousFocus_ != this)
        previousFocus_->setFocus();
    previousFocus_ = nullptr;
    if (sizedThisPress_) {
        Sized(dragSection_, sections_[static_cast<size_t>(dragSection_)].width);
    } else if (reportClick && pos.x() >= 0 && pos.x() <= width() && pos.y() >= 0 &&
               pos.y() <= height()) {
        // The hit test takes the release position and the stored widths, not the painted ones: a
        // click in the space the last section is stretched over reports nothing. With widths 50
        // and 30, x = 60 fails 4..46 and fits 54..76, so section 1 is reported.
        int left = 0;
        for (int i = 0; i < SectionCount(); ++i) {
            int right = left + sections_[static_cast<size_t>(i)].width;
            if (left + kClickInset <= pos.x() && pos.x() <= right - kClickInset) {
                if (OnSectionClick)
                    OnSectionClick(this, i);
                break;
            }
            left = right;
        }
    }
    buttonDown_ = false;
    sizedThisPress_ = false;
    dragSection_ = -1;
}

void THeaderClick::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton)
        FinishPress(e->position().toPoint(), true);
}

void THeaderClick::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape && buttonDown_) {
        // Cancel the drag: every section gets back its width from the press.
        for (size_t i = 0; i < sections_.size() && i < savedWidths_.size(); ++i)
            sections_[i].width = savedWidths_[i];
        // Cleared before FinishPress, which would otherwise report the cancelled drag through
        // OnSized.
        sizedThisPress_ = false;
        FinishPress(QPoint(0, 0), false);
        update();
        return;
    }
    e->ignore();
}

void THeaderClick::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QPalette &pal = palette();
    const int W = width(), H = height();
    if (sections_.empty()) {
        p.fillRect(rect(), pal.color(QPalette::Button));
        return;
    }
    int left = 0;
    for (int i = 0; i < SectionCount() && left < W; ++i) {
        int right = left + sections_[static_cast<size_t>(i)].width;
        // The last section, or one ending within 2 pixels of the edge or past it, is painted up to
        // the edge. Only the painted cell grows; the stored width stays.
        if (i == SectionCount() - 1 || right >= W - 2)
            right = W;
        const bool sel = i == selected_;
        QRect cell(left, 0, right - left, H);
        // The right column is left for the dividing line; a selected cell also leaves its left
        // column and top row for the dark edges.
        QRect fill = cell.adjusted(sel ? 1 : 0, sel ? 1 : 0, -1, 0);
        if (sel) {
            p.fillRect(fill, pal.color(QPalette::Button));
            p.fillRect(fill, QBrush(pal.color(QPalette::Light), Qt::Dense4Pattern));
        } else {
            p.fillRect(fill, pal.color(QPalette::Button));
        }
        int textLeft = fill.left() + 3;
        if (sel && arrow_ != 0) {
            int top = fill.top(), bottom = fill.bottom() + 1;
            // The arrow head scales with the height. For a selected cell at left 0 and H = 20: top
            // 1, bottom 20, d = 14 / 3 + 1 = 5, shaft at a = 7 from y 3 to 17, head from x 2 to
            // 12, and the text starts at 13.
            int d = (bottom - top - 5) / 3 + 1;
            int a = ((fill.left() + 3) + d - 3) / 2 * 2 + 1;
            p.setPen(Qt::black);
            int y1 = top + 2, y2 = bottom - 3;
            p.drawLine(a, y1, a, y2);
            if (arrow_ > 0) {
                p.drawLine(a, y1, a - d, y1 + d);
                p.drawLine(a, y1, a + d, y1 + d);
            } else {
                p.drawLine(a, y2, a - d, y2 - d);
                p.drawLine(a, y2, a + d, y2 - d);
            }
            textLeft = a + d + 1;
        }
        p.setPen(pal.color(QPalette::ButtonText));
        // A narrow section can leave less than nothing beside the arrow, hence the floor of 0.
        QRect textRect(textLeft, fill.top(), std::max(0, fill.right() - textLeft - 1),
                       fill.height());
        p.save();
        p.setClipRect(cell);
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   fontMetrics().elidedText(sections_[static_cast<size_t>(i)].text, Qt::ElideRight,
                                            textRect.width()));
        p.restore();
        // Raised cells, a sunken selected cell; the flat look keeps only the
        // dividing lines.
        QColor light = sel ? Qt::black : pal.color(QPalette::Light);
        QColor dark = sel ? pal.color(QPalette::Light) : pal.color(QPalette::Dark);
        // One row taller than the widget, so the bottom edge of the selected cell falls outside
        // and it looks open below.
        QRect r = sel ? cell.adjusted(0, 0, 0, 1) : cell;
        p.setPen(dark);
        p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        if (sel || !flat_)
            p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        p.setPen(light);
        p.drawLine(r.left(), r.top(), r.left(), r.bottom());
        if (sel || !flat_)
            p.drawLine(r.left(), r.top(), r.right(), r.top());
        left += sections_[static_cast<size_t>(i)].width;
    }
}
