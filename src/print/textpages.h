// Pages of plain text: a file or a part of it, as the viewer prints it.
// Lines wrap at the characters that fit the text area's width (the font's
// average character width; at least one character), tabs stop every
// `tabWidth` characters from the line's start, and a form feed starts a new
// page. Lines holding only blanks and tabs keep their place and draw nothing.
#pragma once

#include "print/pagelayout.h"

#include <QString>

#include <vector>

struct TextPrintOptions {
    PageGeometry geometry;
    PrintFontSpec font;
    bool fixedPitch = true;
    int tabWidth = 8;
};

class TextPages : public PrintDocument {
  public:
    // `text` is UTF-8; invalid bytes show as replacement characters.
    TextPages(std::string_view text, const TextPrintOptions &options);

    int PageCount() const override { return int(pages_.size()); }
    void DrawPage(QPainter &painter, int page) const override;
    const PageGeometry &Geometry() const override { return options_.geometry; }

    int LinesPerPage() const { return linesPerPage_; }
    int CharsPerLine() const { return charsPerLine_; }
    int LineHeight() const { return lineHeight_; }
    // The lines of a page as they are drawn (for the tests).
    const std::vector<QString> &PageLines(int page) const { return pages_[size_t(page - 1)]; }

  private:
    void AddLine(QString line);

    TextPrintOptions options_;
    QFont font_;
    int lineHeight_ = 1, charsPerLine_ = 1, linesPerPage_ = 1;
    std::vector<std::vector<QString>> pages_;
};
