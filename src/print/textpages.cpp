// Pages of plain text (see textpages.h).
#include "print/textpages.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

// Breaks a UTF-8 text into pages of wrapped lines once, in the constructor, and paints them later
// on request. The constructor measures the font, walks the characters and passes finished lines to
// AddLine, which opens a page when the last one is full. DrawPage just reads the stored lines, so
// the breaks hold for the font and geometry given at construction.
TextPages::TextPages(std::string_view text, const TextPrintOptions &options)
    : options_(options), font_(MakePrintFont(options.font, options.fixedPitch)) {
    const QFontMetricsF fm(font_);
    lineHeight_ = std::max(1, int(std::ceil(fm.height())));
    const double charWidth = std::max(1.0, fm.averageCharWidth());
    charsPerLine_ = std::max(1, int(options_.geometry.textWidth / charWidth));
    linesPerPage_ = std::max(1, options_.geometry.textHeight / lineHeight_);
    const int tab = std::max(1, options_.tabWidth);

    // AddLine and the form feed look at pages_.back(), so a page must exist before the first
    // character. Empty text thus still has one page.
    pages_.emplace_back();
    const QString all = QString::fromUtf8(text.data(), qsizetype(text.size()));
    QString line;
    int column = 0;
    auto endLine = [&] {
        AddLine(line);
        line.clear();
        column = 0;
    };
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QChar c = all[i];
        if (c == u'\n') {
            endLine();
        } else if (c == u'\r') {
            // Of a CR LF pair the LF ends the line; a lone CR ends it here.
            if (i + 1 < all.size() && all[i + 1] == u'\n')
                continue;
            endLine();
        } else if (c == u'\f') {
            // The text before the form feed ends its line; what follows
            // starts the next page.
            if (!line.isEmpty())
                endLine();
            // A form feed on a page still empty adds none, so several in a row leave no blank
            // pages.
            if (!pages_.back().empty())
                pages_.emplace_back();
        } else if (c == u'\t') {
            // With tabs of 8, column 3 gets 5 spaces and column 8 gets 8. Spaces that do not fit
            // go on in the next line.
            int spaces = tab - column % tab;
            while (spaces-- > 0) {
                if (column == charsPerLine_)
                    endLine();
                line += u' ';
                ++column;
            }
        } else {
            // Wrapping waits for the next character, so a line that is exactly full and then ends
            // leaves no blank line behind.
            if (column == charsPerLine_)
                endLine();
            line += c;
            // A surrogate pair is one character.
            if (c.isHighSurrogate() && i + 1 < all.size() && all[i + 1].isLowSurrogate())
                line += all[++i];
            ++column;
        }
    }
    if (!line.isEmpty())
        AddLine(line);
    // A form feed at the very end leaves an empty page, which is dropped.
    if (pages_.size() > 1 && pages_.back().empty())
        pages_.pop_back();
}

void TextPages::AddLine(QString line) {
    if (int(pages_.back().size()) >= linesPerPage_)
        pages_.emplace_back();
    pages_.back().push_back(std::move(line));
}

void TextPages::DrawPage(QPainter &painter, int page) const {
    if (page < 1 || page > PageCount())
        return;
    painter.setFont(font_);
    painter.setPen(Qt::black);
    const PageGeometry &g = options_.geometry;
    int y = g.top;
    for (const QString &line : pages_[size_t(page - 1)]) {
        if (!line.trimmed().isEmpty())
            painter.drawText(QRectF(g.left, y, g.textWidth, lineHeight_),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += lineHeight_;
    }
}
