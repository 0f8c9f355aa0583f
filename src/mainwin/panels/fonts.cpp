// Fonts, tab stops and item height of the main window (see fonts.h).
#include "mainwin/panels/fonts.h"

#include "mainwin/mainsettings.h"
#include "mainwin/mainutil.h"
#include "platform/core/profile.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// Filled by LoadMainFonts and PanelItemHeight. CharUnitsToPixels reads avgCharWidth from here, so
// stops converted before the fonts are loaded use the default width of 6.
MainFontState MainFonts;
TabStopSet TabStops;
bool AdjustTabWidth = true;

namespace {

// Adding 36, half of 72, rounds to the nearest pixel: 10 points at 96 dpi give 996 / 72 = 13. The
// floor of 1 is there because Qt refuses a pixel size of zero or less.
QFont MakeFont(const std::string &name, int points, int weight, int dpi) {
    QFont f(QString::fromStdString(name));
    // The size is in points of the screen's logical resolution.
    f.setPixelSize(std::max(1, (points * dpi + 36) / 72));
    f.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
    f.setStyleHint(QFont::SansSerif);
    return f;
}

} // namespace

// With no primary screen the size stays 0x0 and the dpi 96, so the settings section is then named
// "0x0 (...)".
ScreenMetrics CurrentScreenMetrics() {
    ScreenMetrics m;
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        m.width = s->geometry().width();
        m.height = s->geometry().height();
        m.dpi = std::max(1, static_cast<int>(std::lround(s->logicalDotsPerInchY())));
    }
    QFontMetrics fm(QApplication::font());
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // The average of 52 letters, rounded half up through the spare bit: a total of 338 gives 13,
    // then 14 / 2 = 7 for an average of 6.5.
    m.baseX = (fm.horizontalAdvance(letters) / 26 + 1) / 2;
    m.baseY = fm.height();
    return m;
}

std::string FormatScreenKey(const ScreenMetrics &m) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%ix%i (%ix%i)", m.width, m.height, m.baseX, m.baseY);
    return buf;
}

std::string FormatScreenKey() {
    return FormatScreenKey(CurrentScreenMetrics());
}

// Multiplying before dividing keeps the quarters: 7 units at a width of 6 give 42 / 4 = 10 pixels.
int CharUnitsToPixels(int units) {
    return units * MainFonts.avgCharWidth / 4;
}

void LoadMainFonts(int formWidth) {
    const ScreenMetrics sm = CurrentScreenMetrics();
    const std::string sec = FormatScreenKey(sm);
    const std::string name = FontName.ReadAt(sec);
    const int size = FontSize.ReadAt(sec);
    const int weight = FontWeight.ReadAt(sec);
    MainFonts.panelFont = MakeFont(name, size, weight, sm.dpi);

    // The panel font's values serve as defaults here, so a section that sets only the panel font
    // gives the window font the same face.
    const std::string wname = FontNameWindow.ReadWith(sec, name);
    const int wsize = FontSizeWindow.ReadWith(sec, size);
    const int wweight = FontWeightWindow.ReadWith(sec, weight);
    MainFonts.windowFont = MakeFont(wname, wsize, wweight, sm.dpi);

    QFontMetrics pm(MainFonts.panelFont), wm(MainFonts.windowFont);
    MainFonts.windowFontHeight = wm.height();
    MainFonts.panelFontHeight = pm.height();
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // Half of 52 is added to round to nearest. A font that reports no advance falls back to Qt's
    // average width, at least 1, so the stops don't all collapse to 0.
    int avg = (pm.horizontalAdvance(letters) + 26) / 52;
    if (avg <= 0)
        avg = std::max(1, pm.averageCharWidth());
    MainFonts.avgCharWidth = avg;
    int wide = pm.horizontalAdvance(QStringLiteral("wwwwwwww.www"));
    MainFonts.wideNameWidth = wide > 0 ? wide : 12 * avg;

    MainFonts.dialogFontName = FontNameDialog.ReadAt(sec);
    MainFonts.dialogFontCharset = FontCharsetDialog.ReadAt(sec);
    MainFonts.panelFontCharset = FontCharset.ReadAt(sec);
    MainFonts.windowFontCharset = FontCharsetWindow.ReadAt(sec);
    MainFonts.dialogFontSize = FontSizeDialog.ReadAt(sec);
    MainFonts.dialogFontWeight = FontWeightDialog.ReadAt(sec);

    PanelItemHeight(); // icon size and flags
    // Must follow the assignment of avgCharWidth above, since the stops are converted to pixels
    // with it.
    LoadTabStops(formWidth);
}

void LoadTabStops(int formWidth) {
    const ScreenMetrics sm = CurrentScreenMetrics();
    const std::string sec = FormatScreenKey(sm);
    AdjustTabWidth = TabStopsAdjust.Read();
    int v[4] = {TabStopName.Read(), TabStopSize.Read(), TabStopDate.Read(),
                TabStopExtension.Read()};
    int width = MainMaximized.ReadAt(sec) ? sm.width : MainDx.ReadWith(sec, formWidth);
    // "v0,v1,v2,v3,width" of the screen-named section wins over [Tabstops].
    const std::string list = ScreenTabStops.ReadAt(sec);
    // The list counts only when all five numbers parse; a shorter one leaves the [Tabstops] values
    // and the width read above in force.
    if (!list.empty()) {
        int w[5];
        if (std::sscanf(list.c_str(), "%d,%d,%d,%d,%d", &w[0], &w[1], &w[2], &w[3], &w[4]) == 5) {
            std::copy(w, w + 4, v);
            width = w[4];
        }
    }
    TabStops.b0 = CharUnitsToPixels(v[0]);
    TabStops.b1 = CharUnitsToPixels(v[1]);
    TabStops.b2 = CharUnitsToPixels(v[2]);
    const bool aligned = AlignedExtension.Read();
    TabStops.e = aligned ? CharUnitsToPixels(v[3]) : -1;
    TabStops.width = width;
    if (formWidth > 0)
        AdjustTabStops(formWidth);
}

void AdjustTabStops(int windowWidth) {
    if (!AdjustTabWidth || windowWidth <= 0 || windowWidth == TabStops.width)
        return;
    // Stops made for 800 pixels move by 100 in a window of 1000. With b0 at 60 and a computed
    // shift of 20, the shift is raised to 90 so that b0 lands on 150.
    int add = (windowWidth - TabStops.width) / 2;
    if (TabStops.b0 + add < 150)
        add = 150 - TabStops.b0;
    TabStops.b0 += add;
    TabStops.b1 += add;
    TabStops.b2 += add;
    if (TabStops.e != -1)
        TabStops.e += add;
    // Records the shift really made, not windowWidth. One pixel of growth shifts nothing and stays
    // counted in the difference, so the second pixel moves the stops by 1.
    TabStops.width += 2 * add;
}

// At 120 dpi 8 points compute to 17 pixels, the closest to 16 of the sizes tried, so 8 returns 16
// while 9 returns its own 20. On a tie the smaller point size wins.
int IconPixelsForPoints(int points, int dpi) {
    const int px = points * dpi / 72 * 4 / 3;
    // The point size whose pixel size comes closest to 16 draws 16-pixel icons.
    int best = 5, bestDiff = 1 << 30;
    for (int p = 5; p <= 20; ++p) {
        int d = std::abs(p * dpi / 72 * 4 / 3 - 16);
        if (d < bestDiff) {
            bestDiff = d;
            best = p;
        }
    }
    return points == best ? 16 : px;
}

// Besides returning the height it stores the icon size and flags in MainFonts. It needs
// panelFontHeight, so the panel font must be loaded first. A stored size of -1 follows the panel
// font's point size.
int PanelItemHeight() {
    const ScreenMetrics sm = CurrentScreenMetrics();
    const std::string sec = FormatScreenKey(sm);
    int points = IconSize.ReadAt(sec);
    if (points == -1)
        points = FontSize.ReadAt(sec);
    int icon = IconWin95.ReadAt(sec) ? 16 : IconPixelsForPoints(points, sm.dpi);
    MainFonts.iconSize = icon;
    MainFonts.smallIcons = icon <= 16;
    MainFonts.monochrome = QGuiApplication::primaryScreen() != nullptr &&
                           QGuiApplication::primaryScreen()->depth() == 1;
    return std::max(MainFonts.panelFontHeight, icon);
}

// Splits at each line feed and keeps empty pieces: an empty text gives one empty caption, and a
// trailing line feed adds one at the end.
std::vector<std::string> HeaderCaptionTexts() {
    std::vector<std::string> out;
    const std::string all = TextById(texts::kColumnHeaders);
    size_t start = 0;
    for (;;) {
        size_t nl = all.find('\n', start);
        out.push_back(all.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    return out;
}
