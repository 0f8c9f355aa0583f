// Page geometry, fonts and the header line of printed pages (see pagelayout.h).
#include "print/pagelayout.h"

#include "platform/core/ascii.h"

#include <QPageLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Turns a paper frame and the wanted margins into the page geometry that layouts fill, and builds
// the fonts and header text used on it. PaperFrameOf reads a Qt page layout into the frame that
// ComputePageGeometry takes along with the margins, and SetUpPagePainter later maps the resulting
// page onto a device's pixels. ParsePrintFont and PrintFontDescription convert between a font's
// settings text and a PrintFontSpec, from which MakePrintFont makes a QFont sized in page units.
// No state is kept between calls.
constexpr size_t kHeaderMax = 259;

int MmToUnits(double mm) {
    return int(std::lround(mm * 10.0));
}

} // namespace

PageGeometry ComputePageGeometry(const PaperFrame &paper, const PrintMargins &margins) {
    PageGeometry g;
    g.pageWidth = std::max(1, paper.width);
    g.pageHeight = std::max(1, paper.height);
    g.header = std::max(margins.header, paper.minTop);
    // The top margin is raised to the header line's final position, not just to the unprintable
    // strip, so text cannot start above the header. With header 50, minTop 80 and top 60, both
    // header and top become 80.
    g.top = std::max(margins.top, g.header);
    g.left = std::max(margins.left, paper.minLeft);
    g.right = std::max(margins.right, paper.minRight);
    g.bottom = std::max(margins.bottom, paper.minBottom);
    g.textWidth = std::max(1, g.pageWidth - g.left - g.right);
    g.textHeight = std::max(1, g.pageHeight - g.top - g.bottom);
    return g;
}

PaperFrame PaperFrameOf(const QPageLayout &layout) {
    PaperFrame f;
    const QRectF full = layout.fullRect(QPageLayout::Millimeter);
    f.width = MmToUnits(full.width());
    f.height = MmToUnits(full.height());
    const QMarginsF min = layout.minimumMargins();
    // Minimum margins are kept in the layout's own unit.
    const double toMm = [&] {
        switch (layout.units()) {
        case QPageLayout::Point:
            return 25.4 / 72.0;
        case QPageLayout::Inch:
            return 25.4;
        case QPageLayout::Pica:
            return 25.4 / 6.0;
        case QPageLayout::Didot:
            return 0.376;
        // A cicero is 12 didots: 12 * 0.376 = 4.512.
        case QPageLayout::Cicero:
            return 4.512;
        case QPageLayout::Millimeter:
        default:
            return 1.0;
        }
    }();
    f.minLeft = MmToUnits(min.left() * toMm);
    f.minTop = MmToUnits(min.top() * toMm);
    f.minRight = MmToUnits(min.right() * toMm);
    f.minBottom = MmToUnits(min.bottom() * toMm);
    return f;
}

PrintFontSpec ParsePrintFont(std::string_view description, const PrintFontSpec &fallback) {
    PrintFontSpec wanted = fallback;
    if (description.empty())
        return wanted;
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t comma = description.find(',', start);
        // After the last comma the count is npos minus start, which substr cuts to what remains.
        // At least one part is stored even without a comma, so parts[0] below exists.
        parts.emplace_back(description.substr(start, comma - start));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    if (!parts[0].empty())
        wanted.face = parts[0].substr(0, 31);
    wanted.bold = wanted.italic = false;
    if (parts.size() > 1) {
        int points = 0;
        bool digits = !parts[1].empty();
        for (char c : parts[1]) {
            // Testing the value before it grows keeps it at 100009 at most, so the int cannot
            // overflow. "123456" is rejected at its sixth digit and leaves the fallback size.
            if (!IsAsciiDigit(c) || points > 10000) {
                digits = false;
                break;
            }
            points = points * 10 + (c - '0');
        }
        if (digits && points > 0)
            wanted.points = points;
    }
    for (size_t i = 2; i < parts.size(); ++i) {
        if (EqualNoCaseAscii(parts[i], "B"))
            wanted.bold = true;
        else if (EqualNoCaseAscii(parts[i], "I"))
            wanted.italic = true;
    }
    return wanted;
}

std::string PrintFontDescription(const PrintFontSpec &wanted) {
    std::string d = wanted.face + "," + std::to_string(wanted.points);
    if (wanted.bold)
        d += ",B";
    if (wanted.italic)
        d += ",I";
    return d;
}

QFont MakePrintFont(const PrintFontSpec &wanted, bool fixedPitch) {
    QFont font(QString::fromStdString(wanted.face));
    if (fixedPitch) {
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
    }
    // Points to tenths of a millimetre: 1 pt = 254 / 72 units.
    const int points = std::clamp(wanted.points, 1, 1000);
    // 12 points give 12 * 254 / 72 = 42.33, set as 42 pixels; one font pixel is one page unit.
    font.setPixelSize(std::max(1, int(std::lround(points * 254.0 / 72.0))));
    font.setBold(wanted.bold);
    font.setItalic(wanted.italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return font;
}

std::string ExpandHeaderText(std::string_view templ, std::string_view title, int page, int pages) {
    std::string out;
    auto append = [&](std::string_view s) {
        // The inner min keeps the unsigned subtraction from wrapping. With 250 characters in the
        // result, at most 9 more are taken from s.
        out.append(s.substr(0, kHeaderMax - std::min(kHeaderMax, out.size())));
    };
    // Single characters stop at 258; only an expanded field can fill the last place, up to 259.
    for (size_t i = 0; i < templ.size() && out.size() < kHeaderMax - 1; ++i) {
        if (templ[i] != '%') {
            out += templ[i];
            continue;
        }
        if (++i >= templ.size())
            break;
        switch (templ[i]) {
        case 'p':
            append(std::to_string(page));
            break;
        case 't':
            append(std::to_string(pages));
            break;
        case 'd':
            append(title);
            break;
        case '%':
            out += '%';
            break;
        default:
            break;
        }
    }
    return out;
}

void SetUpPagePainter(QPainter &painter, const PageGeometry &geometry, int width, int height) {
    // The window is in page units, the viewport in device pixels, and Qt scales each axis by its
    // own ratio. Width and height must therefore have the page's proportions, or the text is
    // stretched.
    painter.setWindow(0, 0, geometry.pageWidth, geometry.pageHeight);
    painter.setViewport(0, 0, width, height);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
}
