// Pages of entry lists: a panel's brief or full list, a folder tree, or the
// rows of a folder comparison. Rows are measured with the print font; a row
// whose name does not fit its room takes a second line. List pages are
// laid side by side when several fit the width of one printed page, and a
// header line (ExpandHeaderText) tops each printed page. Every row is
// printed: there is no cap on the number of pages.
#pragma once

#include "print/pagelayout.h"

#include <QString>

#include <cstdint>
#include <vector>

class tfilecollection;

// The kinds of lists (values as the callers hand them over).
enum ListPrintMode : int { ListBrief = 0, ListFull = 1, ListTree = 2, ListSync = 4 };

// One row as printed.
struct PrintRow {
    QString name;              // tree rows: the last component only
    QString size, date, attrs; // full lists and the left side of a comparison
    bool spanning = false;     // heading, totals and blank lines of a full list
    int level = 0;             // tree rows: -1 the root, 0 its children, ...
    uint32_t continues = 0;    // tree rows: bit i, the line at depth i goes on below
    int sides = 0;             // comparison: 1 left, 2 right, 0 a heading row
    QString rightName, rightSize, rightDate;
    QString symbol; // comparison: what happens or differs
};

// The rows of a list as the panels, the tree dialog and the synchronise
// window hand them over. Tree rows take their level from the entry's
// DateTime (signed) and the continuation bits from its SizeLow; the first
// row of a tree shows `title`. Sizes are grouped numbers; dates show four
// digit years without seconds (comparisons: two-digit years with seconds).
std::vector<PrintRow> RowsOfList(tfilecollection &list, int mode, const std::string &title,
                                 bool dirsInBrackets = false);

struct ListPrintOptions {
    PageGeometry geometry;
    PrintFontSpec font;
    std::string headerText; // template; empty: no header line
    std::string title;
};

class ListPages : public PrintDocument {
  public:
    ListPages(std::vector<PrintRow> rows, int mode, const ListPrintOptions &options);

    int PageCount() const override { return printedPages_; }
    void DrawPage(QPainter &painter, int page) const override;
    const PageGeometry &Geometry() const override { return options_.geometry; }

    int LinesPerPage() const { return linesPerPage_; }
    int ListPageCount() const { return int(pageStarts_.size()) - 1; }
    int Columns() const { return columns_; }
    bool TwoLineRows() const { return twoLine_; }
    // The header of a printed page.
    QString HeaderOf(int page) const;

  private:
    int RowLines(size_t row) const;
    void DrawListPage(QPainter &painter, int listPage, double x, double y) const;
    void DrawRow(QPainter &painter, const PrintRow &row, double x, double y, int lines) const;
    void DrawText(QPainter &painter, double x, double y, double width, const QString &text,
                  Qt::Alignment align = Qt::AlignLeft) const;
    QString Cut(const QString &text, double width, bool dots) const;

    std::vector<PrintRow> rows_;
    int mode_;
    ListPrintOptions options_;
    QFont font_;
    int lineHeight_ = 1, listTop_ = 0, linesPerPage_ = 1;
    double gap_ = 0, sizeWidth_ = 0, dateWidth_ = 0, attrWidth_ = 0, block_ = 0;
    double nameWidth_ = 1, widestName_ = 0, columnWidth_ = 1;
    bool twoLine_ = false;
    int columns_ = 1, printedPages_ = 1;
    std::vector<double> widths_; // each row's name width (with tree indentation)
    std::vector<uint8_t> lines_; // each row's lines
    std::vector<size_t>
        pageStarts_; // list page k starts at pageStarts_[k - 1]; one past the end last
};
