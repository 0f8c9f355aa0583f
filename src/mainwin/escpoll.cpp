// The Esc watch (see escpoll.h).
#include "mainwin/escpoll.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QKeyEvent>

namespace {

// Events are let through every so many polls, and at least this often, so
// that a caller that polls per entry stays fast.
constexpr int PollsPerPump = 32;
constexpr qint64 PumpIntervalMs = 50;

bool IsUserInput(QEvent::Type t) {
    switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

} // namespace

EscapeKeyWatch::EscapeKeyWatch() {
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

EscapeKeyWatch::~EscapeKeyWatch() {
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool EscapeKeyWatch::Poll() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!polling_ && QCoreApplication::instance() != nullptr &&
        (++callsSincePump_ >= PollsPerPump || lastPumpMs_ < 0 ||
         now - lastPumpMs_ >= PumpIntervalMs)) {
        callsSincePump_ = 0;
        polling_ = true;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        polling_ = false;
        lastPumpMs_ = QDateTime::currentMSecsSinceEpoch();
    }
    const bool result = down_ || pressed_;
    pressed_ = false;
    return result;
}

bool EscapeKeyWatch::eventFilter(QObject *obj, QEvent *event) {
    const QEvent::Type t = event->type();
    if (t == QEvent::KeyPress || t == QEvent::KeyRelease) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_Escape) {
            if (t == QEvent::KeyPress) {
                down_ = true;
                pressed_ = pressed_ || polling_;
            } else if (!k->isAutoRepeat()) {
                down_ = false;
            }
        }
    }
    if (polling_ && IsUserInput(t))
        return true;
    return QObject::eventFilter(obj, event);
}
