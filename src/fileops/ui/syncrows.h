// The rows of the synchronise window as they are drawn: the picture of the
// middle column that says what a run will do with a row (arrows, the empty
// button, the equal and unequal signs, the question mark, the cross), the
// colours of a row's text, and the delegate that paints heading rows,
// file rows and their pictures.
#pragma once

#include "fileops/compare.h"

#include <QColor>
#include <QStyledItemDelegate>

class QPainter;

enum class SyncIcon : int {
    None = 0,
    ToLeft,     // blue arrow: copy right to left
    ToRight,    // green arrow: copy left to right
    Button,     // an empty button: the dates differ, nothing will be done
    Unequal,    // red: the contents differ
    Question,   // red: equal date and size, contents not compared
    Equal,      // four lines in the text colour
    EqualText,  // the equal sign lower, with a red "TXT" above it
    DeleteRight // red cross
};

// The picture of a row's middle column (None for headings and for rows on
// one side without a newer side).
SyncIcon SyncIconOf(const tCompareFileItem &row);
// The colour of a row's texts; `selected` gives the lighter ones drawn on
// the selection, `windowText` and `highlightText` the palette's.
QColor SyncRowColour(const tCompareFileItem &row, bool selected, const QColor &windowText,
                     const QColor &highlightText);

// Size of a picture in pixels.
constexpr int kSyncIconWidth = 15;
constexpr int kSyncIconHeight = 14;
// Paints a picture with its top left corner at `at`; `text` is the row's
// text colour (the equal sign takes it).
void PaintSyncIcon(QPainter &painter, const QPoint &at, SyncIcon icon, const QColor &text);

// Item data roles the window sets on its rows.
constexpr int kSyncIconRole = Qt::UserRole + 1;      // SyncIcon of the row (column 3)
constexpr int kSyncHeadingRole = Qt::UserRole + 2;   // true on heading rows
constexpr int kSyncColourRole = Qt::UserRole + 3;    // QColor of the row's text, unselected
constexpr int kSyncSelColourRole = Qt::UserRole + 4; // and selected

// Paints the rows: a heading row as a raised bar in the button face colour
// with its folder in the button text colour; a file row's texts in the
// row's colours over the list's usual background, a grey line at its
// bottom, and the middle column's picture centred 9 pixels left of the
// column's middle.
class SyncRowDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
