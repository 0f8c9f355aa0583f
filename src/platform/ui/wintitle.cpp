// Window titles shown whole (see wintitle.h).
#include "platform/ui/wintitle.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// Window managers draw titles in a bold face of about the program's size.
QFontMetrics TitleMetrics() {
    QFont f = QApplication::font();
    f.setBold(true);
    return QFontMetrics(f);
}

int ScreenWidth(const QWidget *window) {
    // Falls back from the window's own screen to the primary one, and to 1024 pixels when there is
    // no screen at all.
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().width() : 1024;
}

} // namespace

int TitleWidthNeeded(const QString &title) {
    return TitleMetrics().horizontalAdvance(title) + TitleBarReserve;
}

void FitWindowTitle(QWidget *window) {
    if (!window || !window->isWindow())
        return;
    QString title = window->windowTitle();
    if (title.isEmpty())
        return;
    const int maxWidth = ScreenWidth(window);
    int needed = TitleWidthNeeded(title);
    if (needed > maxWidth) {
        const QString dots = QStringLiteral("..");
        // The dots are measured together with the text, so the result fits with them included. On
        // a very narrow screen the title may shrink to the dots alone.
        while (!title.isEmpty() && TitleWidthNeeded(title + dots) > maxWidth)
            title.chop(1);
        window->setWindowTitle(title + dots);
        needed = TitleWidthNeeded(title + dots);
    }
    if (window->width() >= needed)
        return;
    // Equal width limits mean a fixed width, where raising the minimum alone would not do: both
    // limits have to move. The height is worked out again for the new width, because wrapped text
    // needs fewer lines in a wider window.
    const bool fixed = window->minimumWidth() == window->maximumWidth();
    if (fixed) {
        int height = window->height();
        if (QLayout *layout = window->layout(); layout && layout->hasHeightForWidth())
            height = std::max(layout->totalHeightForWidth(needed), layout->minimumSize().height());
        window->setFixedSize(needed, height);
    } else {
        // A window not sized yet takes its size at show, bounded by this.
        window->setMinimumWidth(std::min(needed, window->maximumWidth()));
        // A window that already has a size, or is on screen, would not take a new one at show, so
        // it is resized here.
        if (window->testAttribute(Qt::WA_Resized) || window->isVisible())
            window->resize(std::min(needed, window->maximumWidth()), window->height());
    }
}
