// Pages of entry lists (see listpages.h).
#include "print/listpages.h"

#include "fileops/compare.h"
#include "shared/fileitem.h"
#include "shared/numdate.h"
#include "shared/progpath.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Attribute letters of a full list: read-only, archive, hidden, system.
QString AttributeLetters(uint8_t attr) {
    // Each letter has its fixed place and a dash stands for a clear bit: 0x21 gives "ra--".
    QString s(4, u'-');
    if (attr & 0x01)
        s[0] = u'r';
    if (attr & 0x20)
        s[1] = u'a';
    if (attr & 0x02)
        s[2] = u'h';
    if (attr & 0x04)
        s[3] = u's';
    return s;
}

QString DateText(uint32_t stamp, bool fourDigitYear, bool seconds) {
    // A stamp of 0 means no date and leaves the cell blank.
    if (stamp == 0)
        return {};
    return Q(FormatDosDate(stamp, fourDigitYear) + " " + FormatDosTime(stamp, seconds));
}

QString SizeText(const tfileitem &e) {
    // A directory whose size is not 0 shows that number instead of the mark.
    if (e.IsDirectory() && e.Size() == 0)
        return QStringLiteral("<DIR>");
    return Q(FormatInt64Grouped(e.CountedSize()));
}

// What happens to a comparison row, or how its sides differ.
QString SyncSymbol(const tCompareFileItem &row) {
    switch (row.SyncAction) {
    case SA_COPY_RIGHT:
        return QStringLiteral("->");
    case SA_COPY_LEFT:
        return QStringLiteral("<-");
    case SA_DELETE_RIGHT:
        return QStringLiteral("X");
    default:
        break;
    }
    if (row.NewerSide == 1)
        return QStringLiteral(">");
    if (row.NewerSide == 2)
        return QStringLiteral("<");
    if (row.CompareSide != CS_BOTH)
        return {};
    switch (row.ContentState) {
    case CT_SIZES_DIFFER:
    case CT_DIFFERENT:
        return QStringLiteral("!=");
    case CT_NOT_COMPARED:
        return QStringLiteral("=?");
    case CT_EQUAL:
        return QStringLiteral("=");
    default:
        return QStringLiteral("~");
    }
}

} // namespace

// Turns the entries into plain text rows, so that the page layout needs only strings and a few
// flags and no longer touches the list.
std::vector<PrintRow> RowsOfList(tfilecollection &list, int mode, const std::string &title,
                                 bool dirsInBrackets) {
    std::vector<PrintRow> rows;
    rows.reserve(size_t(std::max(0, list.Count())));
    for (int i = 0; i < list.Count(); ++i) {
        const tfileitem *e = list.At(i);
        PrintRow r;
        if (mode == ListTree) {
            // Tree lists carry other data in these fields: DateTime holds the depth, and SizeLow a
            // bit for each level whose vertical line runs on past this row. The first entry is the
            // root and shows the title.
            r.level = int32_t(e->DateTime);
            r.continues = e->SizeLow;
            r.name = i == 0 ? Q(title) : Q(LeafOf(e->GetNameText()));
        } else if (mode == ListSync) {
            const auto *c = dynamic_cast<const tCompareFileItem *>(e);
            // An entry that is no comparison item is left out, so there can be fewer rows than
            // list entries.
            if (c == nullptr)
                continue;
            r.sides = c->CompareSide;
            if (c->IsHeading()) {
                r.name = Q(c->GetNameText());
            } else {
                r.name = Q(LeafOf(c->GetNameText()));
                r.size = Q(FormatInt64Grouped(c->CountedSize()));
                r.date = DateText(c->DateTime, false, true);
                r.rightName = Q(LeafOf(c->RightFileName()));
                r.rightSize = Q(FormatInt64Grouped(int64_t(c->RightSize())));
                r.rightDate = DateText(c->RightDateTime, false, true);
                r.symbol = SyncSymbol(*c);
            }
        } else {
            r.name = Q(e->GetName());
            // Bit 0x40 marks headings and totals. They get no brackets, size, date or attributes,
            // and their text may run across those columns.
            r.spanning = (e->Flags & 0x40) != 0;
            if (dirsInBrackets && e->IsDirectory() && !r.spanning)
                r.name = u'[' + r.name + u']';
            if (mode == ListFull && !r.spanning) {
                r.size = SizeText(*e);
                r.date = DateText(e->DateTime, true, false);
                r.attrs = AttributeLetters(e->Attr);
            }
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

// Does the whole layout up front, in an order that matters: column widths, then lines for each
// row, then page breaks, then columns side by side and the count of printed pages. The draw
// methods only read the results, so pages can be drawn in any order.
ListPages::ListPages(std::vector<PrintRow> rows, int mode, const ListPrintOptions &options)
    : rows_(std::move(rows)), mode_(mode), options_(options),
      font_(MakePrintFont(options.font, false)) {
    const QFontMetricsF fm(font_);
    const PageGeometry &g = options_.geometry;
    // Rounded up to whole units so that neighbouring rows do not overlap, and at least 1 because
    // it is a divisor below.
    lineHeight_ = std::max(1, int(std::ceil(fm.height())));
    listTop_ = g.top;
    // Moves the list down when the header line would run into it. With top 100, header 90 and a
    // line height of 20, 80 is less than 90, so the list starts at 110.
    if (!options_.headerText.empty() && g.top - lineHeight_ < g.header)
        listTop_ = g.header + lineHeight_;
    // The bottom edge stays where it was, so a lower start costs lines: with a text height of 700,
    // 690 remain in that example, which is 34 lines of 20.
    const int avail = g.textHeight + g.top - listTop_;
    linesPerPage_ = std::max(1, avail / lineHeight_);

    gap_ = fm.horizontalAdvance(QStringLiteral("  "));
    const double textWidth = g.textWidth;
    if (mode_ == ListFull || mode_ == ListSync) {
        sizeWidth_ = fm.horizontalAdvance(QStringLiteral("<DIR>  "));
        for (const PrintRow &r : rows_) {
            sizeWidth_ = std::max(sizeWidth_, fm.horizontalAdvance(r.size));
            dateWidth_ = std::max(dateWidth_, fm.horizontalAdvance(r.date));
            if (mode_ == ListSync) {
                sizeWidth_ = std::max(sizeWidth_, fm.horizontalAdvance(r.rightSize));
                dateWidth_ = std::max(dateWidth_, fm.horizontalAdvance(r.rightDate));
            }
        }
    }
    if (mode_ == ListFull) {
        attrWidth_ = fm.horizontalAdvance(QStringLiteral("aaaa"));
        block_ = sizeWidth_ + gap_ + dateWidth_ + gap_ + attrWidth_;
        nameWidth_ = std::max(1.0, textWidth - block_ - 2 * gap_);
    } else if (mode_ == ListSync) {
        // Together with the two gaps taken off below, a one-line row has seven gaps: two between
        // name, size and date on the left, three around the symbol and two on the right. DrawRow
        // steps through the same gaps, so change both together.
        block_ = 2 * (sizeWidth_ + gap_ + dateWidth_ + gap_) + gap_;
        nameWidth_ = std::max(1.0, (textWidth - block_ - 2 * gap_) / 2);
    } else {
        nameWidth_ = textWidth;
    }

    widths_.resize(rows_.size());
    lines_.resize(rows_.size());
    double widestRight = 0;
    size_t fitting = 0, sideRows = 0;
    for (size_t i = 0; i < rows_.size(); ++i) {
        const PrintRow &r = rows_[i];
        double w = fm.horizontalAdvance(r.name);
        if (mode_ == ListTree)
            w += double(lineHeight_) * (std::max(-1, r.level) + 1);
        widths_[i] = w;
        if (mode_ == ListSync) {
            if (r.sides == 0)
                continue;
            ++sideRows;
            // Sizes are set to the right, so a name may run into the free left part of the size
            // column. A column 60 wide with a size text of 20 lends the name 40 more.
            const double unused = sizeWidth_ - fm.horizontalAdvance(r.size);
            const double rw = (r.sides & 2) ? fm.horizontalAdvance(r.rightName) : 0.0;
            widestRight = std::max(widestRight, rw);
            if ((!(r.sides & 1) || w <= nameWidth_ + unused) && rw <= nameWidth_)
                ++fitting;
            widestName_ = std::max({widestName_, (r.sides & 1) ? w : 0.0, rw});
        } else if (r.spanning && mode_ == ListFull) {
            // Headings and totals span the columns of sizes and dates.
            widestName_ = std::max(widestName_, w - block_);
        } else {
            widestName_ = std::max(widestName_, w);
        }
    }
    if (mode_ == ListSync) {
        // Both sides share a line only if at least 80 percent of the rows fit that way: 7 of 10
        // gives two lines, 8 of 10 gives one. Headings are not counted, and a list with headings
        // alone takes two lines.
        twoLine_ = sideRows == 0 || double(fitting) < 0.8 * double(sideRows);
        if (twoLine_)
            nameWidth_ = std::max(1.0, textWidth - gap_ - dateWidth_ - gap_ - sizeWidth_);
    }
    // A second pass is needed because `twoLine_` is known only after all rows are measured. In a
    // comparison list every row, headings included, then takes the same number of lines.
    for (size_t i = 0; i < rows_.size(); ++i) {
        const PrintRow &r = rows_[i];
        const double w = widths_[i];
        bool fits;
        if (mode_ == ListSync)
            fits = !twoLine_;
        else if (mode_ == ListFull && r.spanning)
            fits = w <= textWidth;
        else if (mode_ == ListFull)
            fits = w <= nameWidth_ + (sizeWidth_ - fm.horizontalAdvance(r.size));
        else
            fits = w <= nameWidth_;
        lines_[i] = fits ? 1 : 2;
    }

    // List pages: a row that does not fit the rest of a page starts the next.
    pageStarts_.push_back(0);
    int used = 0;
    for (size_t i = 0; i < rows_.size(); ++i) {
        // The test for `used > 0` lets a row taller than the page stand on it alone instead of
        // leaving an empty page before it.
        if (used > 0 && used + lines_[i] > linesPerPage_) {
            pageStarts_.push_back(i);
            used = 0;
        }
        used += lines_[i];
    }
    pageStarts_.push_back(rows_.size());

    // Columns of list pages side by side.
    const double nameRoom = std::min(widestName_, nameWidth_);
    if (mode_ == ListFull)
        columnWidth_ = nameRoom + gap_ + block_;
    else if (mode_ == ListSync)
        columnWidth_ = twoLine_ ? textWidth : 2 * nameRoom + block_ + 2 * gap_;
    else
        columnWidth_ = std::min(widestName_, textWidth);
    // The lower bound of 1 also ends the loop below, which would not stop for a column and gap of
    // no width.
    columnWidth_ = std::max(1.0, std::min(columnWidth_, textWidth));
    columns_ = 1;
    // With a text width of 700, columns of 200 and gaps of 10, three columns take 620 and four
    // would take 830, so `columns_` is 3.
    while ((columns_ + 1) * columnWidth_ + columns_ * gap_ <= textWidth)
        ++columns_;
    const int listPages = ListPageCount();
    // Rounded up: 7 list pages in 3 columns need 3 printed pages. Even an empty list prints one.
    printedPages_ = std::max(1, (listPages + columns_ - 1) / columns_);
}

QString ListPages::HeaderOf(int page) const {
    return Q(ExpandHeaderText(options_.headerText, options_.title, page, printedPages_));
}

QString ListPages::Cut(const QString &text, double width, bool dots) const {
    const QFontMetricsF fm(font_);
    if (fm.horizontalAdvance(text) <= width)
        return text;
    const QString tail = dots ? QStringLiteral("..") : QString();
    // The tail's width is set aside first. If not even the tail fits, no text is kept and the tail
    // is returned alone.
    const double room = width - fm.horizontalAdvance(tail);
    qsizetype lo = 0, hi = text.size();
    while (lo < hi) { // the longest prefix that fits
        // Rounding up makes `mid` greater than `lo`, so the range shrinks on each turn. Rounding
        // down would loop forever once `hi` is `lo` + 1.
        const qsizetype mid = (lo + hi + 1) / 2;
        if (fm.horizontalAdvance(text.left(mid)) <= room)
            lo = mid;
        else
            hi = mid - 1;
    }
    return text.left(lo) + tail;
}

void ListPages::DrawText(QPainter &painter, double x, double y, double width, const QString &text,
                         Qt::Alignment align) const {
    if (text.isEmpty())
        return;
    // Text is not clipped to its rectangle, so a caller that has already cut a name may pass a
    // width of 1 and still get it drawn whole.
    painter.drawText(QRectF(x, y, std::max(1.0, width), lineHeight_),
                     align | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, text);
}

void ListPages::DrawPage(QPainter &painter, int page) const {
    // Pages count from 1. A number outside the printed pages draws nothing.
    if (page < 1 || page > printedPages_)
        return;
    const PageGeometry &g = options_.geometry;
    painter.setFont(font_);
    painter.setPen(Qt::black);
    if (!options_.headerText.empty())
        painter.drawText(QRectF(g.left, g.header, g.textWidth, lineHeight_),
                         Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, HeaderOf(page));
    double step = columnWidth_ + gap_;
    // The last column ends at the right edge of the text: with a width of 700 and three columns of
    // 200, they start 250 apart, at 0, 250 and 500.
    if (columns_ > 1) // the spare width goes to the gaps
        step = (g.textWidth - columnWidth_) / (columns_ - 1);
    for (int c = 0; c < columns_; ++c) {
        // List pages run down the columns from left to right: with three columns, printed page 2
        // holds list pages 4, 5 and 6. The last printed page may have columns left over.
        const int listPage = (page - 1) * columns_ + c + 1;
        if (listPage > ListPageCount())
            break;
        DrawListPage(painter, listPage, g.left + c * step, listTop_);
    }
}

void ListPages::DrawListPage(QPainter &painter, int listPage, double x, double y) const {
    for (size_t i = pageStarts_[size_t(listPage - 1)]; i < pageStarts_[size_t(listPage)]; ++i) {
        DrawRow(painter, rows_[i], x, y, lines_[i]);
        y += double(lineHeight_) * lines_[i];
    }
}

void ListPages::DrawRow(QPainter &painter, const PrintRow &row, double x, double y,
                        int lines) const {
    const QFontMetricsF fm(font_);
    const double textWidth = options_.geometry.textWidth;
    const double cell = std::min(columnWidth_, textWidth);
    // The name column is only as wide as the widest name needs, as in the constructor's column
    // width, so sizes and dates stand close to the names.
    const double nameRoom = std::min(widestName_, nameWidth_) + gap_;
    const double lh = lineHeight_;
    // A name on one line, or its first part across the line and the rest,
    // cut with "..", on the next.
    auto drawName = [&](const QString &name, double nx, double room, double firstWidth) {
        // A row with two lines can still hold a name that fits on one, which is then drawn on the
        // first line.
        if (lines == 1 || fm.horizontalAdvance(name) <= room) {
            DrawText(painter, nx, y, room, Cut(name, room, true));
            return;
        }
        // Cut without dots, so that the length of the first part is also the position where the
        // rest begins.
        const QString first = Cut(name, firstWidth, false);
        DrawText(painter, nx, y, firstWidth, first);
        DrawText(painter, nx, y + lh, room, Cut(name.mid(first.size()), room, true));
    };

    if (mode_ == ListTree) {
        const int n = std::max(-1, row.level);
        if (n >= 0) {
            painter.save();
            painter.setPen(QPen(Qt::black, 2));
            const double mid = y + lh / 2;
            // One vertical line for each level. A set bit draws it through the whole row. At the
            // row's own level a clear bit draws it down to the middle only, which makes the corner
            // of a last child. The limit of 32 keeps the shift within the bits of `continues`.
            for (int i = 0; i <= n && i < 32; ++i) {
                const double xi = x + lh / 2 + i * lh;
                if (row.continues & (1u << i))
                    painter.drawLine(QPointF(xi, y), QPointF(xi, y + lh));
                else if (i == n)
                    painter.drawLine(QPointF(xi, y), QPointF(xi, mid));
            }
            const double xn = x + lh / 2 + n * lh;
            painter.drawLine(QPointF(xn, mid), QPointF(x + lh * (n + 1), mid));
            painter.restore();
        }
        const double indent = lh * (n + 1);
        const double room = std::max(1.0, textWidth - indent);
        drawName(row.name, x + indent, room, room);
        return;
    }
    if (mode_ == ListBrief) {
        drawName(row.name, x, cell, textWidth);
        return;
    }
    if (mode_ == ListFull) {
        if (row.spanning) {
            // Headings and totals may use the whole line when the page has
            // one column.
            drawName(row.name, x, columns_ == 1 ? textWidth : cell, textWidth);
            return;
        }
        const double unused = sizeWidth_ - fm.horizontalAdvance(row.size);
        // The same allowance as in the constructor's line count, so a row counted as one line is
        // not cut here.
        drawName(row.name, x, nameWidth_ + std::max(0.0, unused), textWidth);
        // Size, date and attributes go on the row's last line, beside the end of a name that was
        // split.
        const double last = y + lh * (lines - 1);
        const double sizeEnd = x + nameRoom + sizeWidth_;
        DrawText(painter, sizeEnd - sizeWidth_, last, sizeWidth_, row.size, Qt::AlignRight);
        DrawText(painter, sizeEnd + gap_, last, dateWidth_, row.date);
        DrawText(painter, sizeEnd + gap_ + dateWidth_ + gap_, last, attrWidth_, row.attrs);
        return;
    }

    // Comparison rows: dotted lines along the row, headings on grey.
    const double rowHeight = lh * lines;
    // The dotted pen is set between save and restore so that it does not carry over to the texts.
    // The grey is filled first, or it would cover the top line.
    painter.save();
    painter.setPen(QPen(Qt::black, 0, Qt::DotLine));
    if (row.sides == 0)
        painter.fillRect(QRectF(x, y, cell, rowHeight), QColor(224, 224, 224));
    painter.drawLine(QPointF(x, y), QPointF(x + cell, y));
    painter.drawLine(QPointF(x, y + rowHeight), QPointF(x + cell, y + rowHeight));
    painter.restore();
    if (row.sides == 0) {
        drawName(row.name, x, twoLine_ ? nameWidth_ : cell, textWidth);
        return;
    }
    const double sizeEnd = x + nameRoom + sizeWidth_;
    if (row.sides & 1) {
        const double unused = sizeWidth_ - fm.horizontalAdvance(row.size);
        // The name is already cut to its room, so the width of 1 serves only to place it.
        DrawText(painter, x, y, 1, Cut(row.name, nameWidth_ + std::max(0.0, unused), true));
        DrawText(painter, sizeEnd - sizeWidth_, y, sizeWidth_, row.size, Qt::AlignRight);
        DrawText(painter, sizeEnd + gap_, y, dateWidth_, row.date);
    }
    // The symbol is centred in the three gaps after the left date. It stays on the first line even
    // when the right side moves to the second.
    if (!row.symbol.isEmpty())
        DrawText(painter, sizeEnd + gap_ + dateWidth_, y, 3 * gap_, row.symbol, Qt::AlignHCenter);
    if (row.sides & 2) {
        // On two lines the right side is pushed against the right end of the cell, but starts at
        // least one gap in. On one line it follows the symbol. Its order is date, size, name, so
        // the two dates face each other around the symbol.
        const double rightStart =
            twoLine_ ? std::max(gap_, cell - gap_ - sizeWidth_ - gap_ - dateWidth_ -
                                          std::min(widestName_, nameWidth_))
                     : nameRoom + sizeWidth_ + gap_ + dateWidth_ + 3 * gap_;
        const double ry = twoLine_ ? y + lh : y;
        const double rx = x + rightStart;
        DrawText(painter, rx, ry, dateWidth_, row.rightDate);
        DrawText(painter, rx + dateWidth_ + gap_, ry, sizeWidth_, row.rightSize, Qt::AlignRight);
        DrawText(painter, rx + dateWidth_ + sizeWidth_ + 2 * gap_, ry, 1,
                 Cut(row.rightName, nameWidth_, true));
    }
}
