#include "shared/widgets/placement.h"

#include "platform/core/profile.h"
#include "shared/settingfiles.h"
#include "shared/strutil.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>
#include <QWidget>

namespace {

void PutInt(const std::string &section, const std::string &key, int value) {
    WritePrivateProfileString(section.c_str(), key.c_str(), std::to_string(value).c_str(),
                              MainIniPath);
}

} // namespace

std::string ScreenSectionName() {
    int width = 0, height = 0;
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        width = s->geometry().width();
        height = s->geometry().height();
    }
    QFontMetrics fm(QApplication::font());
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    return FormatScreenKey(width, height, (fm.horizontalAdvance(letters) / 26 + 1) / 2,
                           fm.height());
}

void SaveWindowPlacement(const QWidget *window, const std::string &prefix) {
    const QRect r =
        window->normalGeometry().isValid() ? window->normalGeometry() : window->geometry();
    const std::string sec = ScreenSectionName();
    PutInt(sec, prefix + "X", r.x() == -1 ? 0 : r.x());
    PutInt(sec, prefix + "Y", r.y());
    PutInt(sec, prefix + "DX", r.width());
    PutInt(sec, prefix + "DY", r.height());
    PutInt(sec, prefix + "Max", window->isMaximized() ? 1 : 0);
}

bool RestoreWindowPlacement(QWidget *window, const std::string &prefix, int defaultWidth,
                            int defaultHeight) {
    const std::string sec = ScreenSectionName();
    const int x = GetPrivateProfileInt(sec, prefix + "X", -100, MainIniPath);
    if (x == -100)
        return false;
    const int y = GetPrivateProfileInt(sec, prefix + "Y", -100, MainIniPath);
    const int dx = GetPrivateProfileInt(sec, prefix + "DX", defaultWidth, MainIniPath);
    const int dy = GetPrivateProfileInt(sec, prefix + "DY", defaultHeight, MainIniPath);
    window->setGeometry(x, y, dx, dy);
    if (GetPrivateProfileInt(sec, prefix + "Max", 0, MainIniPath) != 0)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
    return true;
}
