/*
 * Stores and restores a window's position, size and maximised state separately for each
 * combination of screen size and font size. Both directions build the section name from the
 * current primary screen and application font, so a placement saved under one combination is not
 * found under another. The stored x doubles as the marker for whether a placement exists at all.
 */
#include "shared/widgets/placement.h"

#include "shared/settingfiles.h"
#include "shared/strutil.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>
#include <QWidget>

namespace {

// The key takes a pointer into name, so that string has to outlive it unchanged.
SettingKey ScreenKey(const std::string &name) {
    return {&MainIniPath, "*", name.c_str(), SettingScope::PerScreen};
}

} // namespace

WindowPlacementSettings::WindowPlacementSettings(const std::string &prefix)
    : names_{prefix + "X", prefix + "Y", prefix + "DX", prefix + "DY", prefix + "Max"},
      x{ScreenKey(names_[0]), kNoPlacement}, y{ScreenKey(names_[1]), kNoPlacement},
      dx{ScreenKey(names_[2]), 0}, dy{ScreenKey(names_[3]), 0}, maximized{ScreenKey(names_[4]),
                                                                          false} {}

std::string ScreenSectionName() {
    int width = 0, height = 0;
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        width = s->geometry().width();
        height = s->geometry().height();
    }
    QFontMetrics fm(QApplication::font());
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // Averages the 52 letter widths, rounding to nearest: 390 pixels give 15, then 16 / 2 = 8.
    return FormatScreenKey(width, height, (fm.horizontalAdvance(letters) / 26 + 1) / 2,
                           fm.height());
}

void SaveWindowPlacement(const QWidget *window, const WindowPlacementSettings &keys) {
    // For a maximised window this is the size it returns to, not the full-screen one.
    const QRect r =
        window->normalGeometry().isValid() ? window->normalGeometry() : window->geometry();
    const std::string sec = ScreenSectionName();
    keys.x.WriteAt(sec, r.x() == -1 ? 0 : r.x());
    keys.y.WriteAt(sec, r.y());
    keys.dx.WriteAt(sec, r.width());
    keys.dy.WriteAt(sec, r.height());
    keys.maximized.WriteAt(sec, window->isMaximized());
}

bool RestoreWindowPlacement(QWidget *window, const WindowPlacementSettings &keys, int defaultWidth,
                            int defaultHeight) {
    const std::string sec = ScreenSectionName();
    const int x = keys.x.ReadAt(sec);
    if (x == WindowPlacementSettings::kNoPlacement)
        return false;
    const int y = keys.y.ReadAt(sec);
    const int dx = keys.dx.ReadWith(sec, defaultWidth);
    const int dy = keys.dy.ReadWith(sec, defaultHeight);
    // Set before maximising, so that leaving the maximised state later returns to this rectangle.
    window->setGeometry(x, y, dx, dy);
    if (keys.maximized.ReadAt(sec))
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
    return true;
}
