// The viewer's screen fonts (see listerfonts.h).
#include "viewer/ui/listerfonts.h"

#include "viewer/viewersettings.h"

#include <QFontDatabase>
#include <QFontMetrics>

namespace {

// Turns a font kind and an optional font text into a measured ListerFont. CreateListerFont parses
// the given text, or the kind's stored setting when the text is empty, and takes StockFont when no
// face name results. Both paths end in the same measuring step.
constexpr int kOemCharset = 255;

const TextSetting &FontKey(ListerFontKind kind) {
    switch (kind) {
    case FontAscii:
        return ListerFont2;
    case FontVariable:
        return ListerFont3;
    default:
        return ListerFont1;
    }
}

QFont StockFont(ListerFontKind kind) {
    return QFontDatabase::systemFont(kind == FontVariable ? QFontDatabase::GeneralFont
                                                          : QFontDatabase::FixedFont);
}

} // namespace

ListerFont CreateListerFont(ListerFontKind kind, const std::string &text) {
    ListerFont f;
    ListerFontDesc desc;
    const std::string t = text.empty() ? FontKey(kind).Read() : text;
    if (ParseListerFontText(t, desc) && !desc.face.empty()) {
        f.font = QFont(QString::fromStdString(desc.face));
        if (kind != FontVariable)
            f.font.setStyleHint(QFont::Monospace);
        // A negative height is the character height, a positive one the
        // cell height; both are pixels.
        int px = desc.height < 0 ? -desc.height : desc.height;
        // Clamped to 4 through 200 pixels: a height of -500 gives 200, a height of 0 gives 4.
        f.font.setPixelSize(std::clamp(px, 4, 200));
        f.font.setBold(desc.bold);
        f.font.setItalic(desc.italic);
        // FontAscii uses the OEM table whatever its charset; the other kinds need charset 255.
        f.oem = desc.charset == kOemCharset || kind == FontAscii;
    } else {
        f.font = StockFont(kind);
        f.oem = kind == FontAscii;
    }
    QFontMetrics m(f.font);
    f.charWidth = std::max(1, m.averageCharWidth());
    f.lineHeight = std::max(1, m.height() + m.leading());
    return f;
}
