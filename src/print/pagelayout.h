// Page geometry, print fonts and the print document interface that the
// list and text layouts fill and that the preview and the printer draw.
//
// Every length is in tenths of a millimetre, measured from the top left
// corner of the physical page, y growing downwards. A painter handed to
// DrawPage has its window set to the page in these units (SetUpPagePainter),
// so the preview on the screen and the printed page put every character at
// the same place. Fonts are sized in the same units (their pixel size is
// tenths of a millimetre) and measured without hinting, so a layout does
// not depend on the device it is drawn on.
#pragma once

#include <QFont>

#include <string>
#include <string_view>

class QPainter;
class QPageLayout;
class QPaintDevice;

// Margins kept in the settings.
struct PrintMargins {
    int left = 200, right = 200, top = 200, bottom = 200;
    int header = 50; // distance of the header line from the page top
};

// What a printer gives: the physical page and the strips along its edges
// that it cannot print on.
struct PaperFrame {
    int width = 2100, height = 2970; // A4
    int minLeft = 0, minTop = 0, minRight = 0, minBottom = 0;
};

// The page of one job: the margins raised to what the printer can print and
// the text area between them. The text area is at least one unit wide and
// high, so no margin however large makes a layout divide by zero or loop.
struct PageGeometry {
    int pageWidth = 2100, pageHeight = 2970;
    int left = 200, right = 200, top = 200, bottom = 200, header = 50;
    int textWidth = 1, textHeight = 1;
};

PageGeometry ComputePageGeometry(const PaperFrame &paper, const PrintMargins &margins);
// The physical page and the printer's unprintable strips of a page layout.
PaperFrame PaperFrameOf(const QPageLayout &layout);

// A print font: "face,size[,B][,I]" as the settings keep it.
struct PrintFontSpec {
    std::string face = "Arial";
    int points = 12;
    bool bold = false, italic = false;
};
PrintFontSpec ParsePrintFont(std::string_view description, const PrintFontSpec &fallback);
std::string PrintFontDescription(const PrintFontSpec &wanted);
QFont MakePrintFont(const PrintFontSpec &wanted, bool fixedPitch);

// The header line: "%d" the title, "%p" the page, "%t" the number of
// pages, "%%" one "%"; "%" before any other character drops both, a "%" at
// the end is dropped. The result holds at most 259 characters.
std::string ExpandHeaderText(std::string_view templ, std::string_view title, int page, int pages);

// Something laid out in pages. Pages count from 1; PageCount() is at least
// 1 for anything that holds text and is the same for the preview and the
// printer.
class PrintDocument {
  public:
    virtual ~PrintDocument() = default;
    virtual int PageCount() const = 0;
    virtual void DrawPage(QPainter &painter, int page) const = 0;
    virtual const PageGeometry &Geometry() const = 0;
};

// Maps `painter`, which draws on `device` (`width` x `height` device
// pixels showing the whole physical page), to page units.
void SetUpPagePainter(QPainter &painter, const PageGeometry &geometry, int width, int height);
