/*
 * Turns the result of a folder comparison into what the user sees in a row: a small picture, a
 * text colour and the painted cells. SyncIconOf and SyncRowColour work from the compared row alone
 * and draw nothing. Their results reach SyncRowDelegate through the item data roles, so the
 * delegate never looks at the comparison itself. It paints headings by itself, leaves ordinary
 * cells to Qt, and calls PaintSyncIcon for cells that carry a picture.
 */
#include "fileops/ui/syncrows.h"

#include <QApplication>
#include <QPainter>
#include <QPolygon>

namespace {

// Three pixels more than a picture's height, which leaves room for the grey line at the bottom.
constexpr int kRowHeight = 17;
const QColor kGreen(0, 128, 0), kBlue(0, 0, 255), kRed(255, 0, 0);
// The lighter set replaces the colours above on selected rows.
const QColor kLightGreen(128, 255, 128), kLightBlue(128, 128, 255), kLightRed(255, 128, 128);
const QColor kRowLine(192, 192, 192);

// An arrow over the picture's width, pointing left or right.
void Arrow(QPainter &p, const QPoint &at, bool right, const QColor &colour) {
    QPolygon shape;
    const int pts[][2] = {{1, 5}, {8, 5}, {8, 1}, {14, 7}, {8, 13}, {8, 9}, {1, 9}};
    // The points describe the arrow to the right. For the left one x becomes 14 - x, so the tip
    // moves from 14 to 0 and the tail from 1 to 13.
    for (const auto &pt : pts)
        shape << at + QPoint(right ? pt[0] : kSyncIconWidth - 1 - pt[0], pt[1]);
    p.setPen(colour);
    p.setBrush(colour);
    p.drawPolygon(shape);
}

void Line(QPainter &p, const QPoint &at, int x1, int y1, int x2, int y2) {
    p.drawLine(at + QPoint(x1, y1), at + QPoint(x2, y2));
}

} // namespace

SyncIcon SyncIconOf(const tCompareFileItem &row) {
    // A row on one side still gets a picture if it has a newer side.
    if (row.IsHeading() || (row.NewerSide == 0 && row.CompareSide != CS_BOTH))
        return SyncIcon::None;
    // A planned copy or delete wins over everything below, which describes rows without such an
    // action.
    switch (row.SyncAction) {
    case SA_COPY_RIGHT:
        return SyncIcon::ToRight;
    case SA_COPY_LEFT:
        return SyncIcon::ToLeft;
    case SA_DELETE_RIGHT:
        return SyncIcon::DeleteRight;
    default:
        break;
    }
    // Must come before the content tests, or a row with differing dates could show an equal sign
    // or a question mark.
    if (row.NewerSide != 0)
        return SyncIcon::Button;
    if (row.ContentState == CT_NOT_COMPARED)
        return SyncIcon::Question;
    // The states are ordered numbers: above CT_NOT_COMPARED means unequal, below zero means equal
    // as text, and what remains is plainly equal.
    if (row.ContentState > CT_NOT_COMPARED)
        return SyncIcon::Unequal;
    return row.ContentState < 0 ? SyncIcon::EqualText : SyncIcon::Equal;
}

// The newer side is tested before the contents, so a row with NewerSide 1 and ContentState 1 is
// green, not red.
QColor SyncRowColour(const tCompareFileItem &row, bool selected, const QColor &windowText,
                     const QColor &highlightText) {
    if (row.NewerSide == 1)
        return selected ? kLightGreen : kGreen;
    if (row.NewerSide == 2)
        return selected ? kLightBlue : kBlue;
    if (row.ContentState < 1)
        return selected ? highlightText : windowText;
    return selected ? kLightRed : kRed;
}

void PaintSyncIcon(QPainter &p, const QPoint &at, SyncIcon icon, const QColor &text) {
    p.save();
    // Without smoothing, the one-pixel lines stay sharp.
    p.setRenderHint(QPainter::Antialiasing, false);
    switch (icon) {
    case SyncIcon::None:
        break;
    case SyncIcon::ToLeft:
        Arrow(p, at, false, kBlue);
        break;
    case SyncIcon::ToRight:
        Arrow(p, at, true, kGreen);
        break;
    case SyncIcon::Button: {
        const QPalette &pal = QApplication::palette();
        p.fillRect(QRect(at + QPoint(1, 1), QSize(13, 12)), pal.color(QPalette::Button));
        p.setPen(pal.color(QPalette::Light));
        Line(p, at, 1, 1, 13, 1);
        Line(p, at, 1, 1, 1, 12);
        // The dark edges come after the light ones and so take the two shared corners, at (13, 1)
        // and (1, 12).
        p.setPen(pal.color(QPalette::Shadow));
        Line(p, at, 1, 12, 13, 12);
        Line(p, at, 13, 1, 13, 12);
        break;
    }
    case SyncIcon::Unequal:
        p.setPen(QPen(kRed, 2));
        Line(p, at, 2, 5, 13, 5);
        Line(p, at, 2, 9, 13, 9);
        Line(p, at, 10, 1, 5, 13);
        break;
    case SyncIcon::Question: {
        p.setPen(QPen(kRed, 2));
        // Six joined strokes form the hook and stem, ending at y = 9; the dot is a separate square
        // starting at y = 11.
        Line(p, at, 4, 3, 5, 1);
        Line(p, at, 5, 1, 10, 1);
        Line(p, at, 10, 1, 11, 3);
        Line(p, at, 11, 3, 11, 5);
        Line(p, at, 11, 5, 7, 7);
        Line(p, at, 7, 7, 7, 9);
        p.fillRect(QRect(at + QPoint(6, 11), QSize(2, 2)), kRed);
        break;
    }
    case SyncIcon::Equal:
    case SyncIcon::EqualText: {
        const int down = icon == SyncIcon::EqualText ? 2 : 0;
        p.setPen(text);
        for (int y : {5, 6, 9, 10})
            Line(p, at, 2, y + down, 13, y + down);
        if (icon == SyncIcon::EqualText) {
            p.setPen(kRed);
            // Two T shapes with stems two pixels wide, and between them the crossing strokes of
            // the X.
            const int segments[][4] = {{1, 1, 5, 1},   {10, 1, 14, 1}, {2, 1, 2, 6}, {3, 1, 3, 6},
                                       {11, 1, 11, 6}, {12, 1, 12, 6}, {6, 1, 8, 6}, {8, 5, 6, 0},
                                       {8, 1, 6, 6},   {6, 5, 8, 0}};
            for (const auto &s : segments)
                Line(p, at, s[0], s[1], s[2], s[3]);
        }
        break;
    }
    case SyncIcon::DeleteRight:
        p.setPen(QPen(kRed, 2));
        Line(p, at, 3, 2, 12, 11);
        Line(p, at, 12, 2, 3, 11);
        break;
    }
    p.restore();
}

void SyncRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const {
    if (index.data(kSyncHeadingRole).toBool()) {
        // One raised bar across the row (the heading spans the columns).
        const QPalette &pal = option.palette;
        // Pulls the right and bottom edges in by one pixel: in a 17-pixel row starting at 0, the
        // dark line is drawn at 15 while the fill reaches 16.
        const QRect r = option.rect.adjusted(0, 0, -1, -1);
        painter->save();
        painter->fillRect(option.rect, pal.color(QPalette::Button));
        painter->setPen(pal.color(QPalette::Light));
        painter->drawLine(r.topLeft(), r.topRight());
        painter->drawLine(r.topLeft(), r.bottomLeft());
        painter->setPen(pal.color(QPalette::Shadow));
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->setPen(pal.color(QPalette::ButtonText));
        painter->setFont(option.font);
        painter->drawText(option.rect.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
        // Headings stop here, so they get neither the selection colours nor the grey line.
        return;
    }
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const bool selected = (opt.state & QStyle::State_Selected) != 0;
    const QVariant colour = index.data(selected ? kSyncSelColourRole : kSyncColourRole);
    if (colour.isValid()) {
        // Both roles are set because the style picks one of them depending on whether the row is
        // selected.
        opt.palette.setColor(QPalette::Text, colour.value<QColor>());
        opt.palette.setColor(QPalette::HighlightedText, colour.value<QColor>());
    }
    const QVariant icon = index.data(kSyncIconRole);
    if (icon.isValid()) {
        // The picture instead of the sign's text.
        opt.text.clear();
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        // Draws the background and selection straight through the style. The base class's paint
        // would fill the option again from the index and bring the cleared text back.
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        // In a column 40 pixels wide the picture starts at 11, and in a 17-pixel row it starts 1
        // pixel down.
        const QPoint at(opt.rect.left() + opt.rect.width() / 2 - 9,
                        opt.rect.top() + (opt.rect.height() - kSyncIconHeight) / 2);
        PaintSyncIcon(*painter, at, SyncIcon(icon.toInt()), colour.value<QColor>());
    } else {
        QStyledItemDelegate::paint(painter, opt, index);
    }
    // Drawn last so that the cell's background does not cover it. Each cell draws its own piece,
    // and together they form the line across the row.
    painter->save();
    painter->setPen(kRowLine);
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
}

QSize SyncRowDelegate::sizeHint(const QStyleOptionViewItem &option,
                                const QModelIndex &index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The width stays as Qt works it out; the height is fixed so that the font cannot change it.
    size.setHeight(kRowHeight);
    return size;
}
