// The Esc watch (see escpoll.h).
#include "mainwin/escpoll.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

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
        // Posted again: the next poll holds them once more, the event loop
        // after the work delivers them.
        std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held;
        held.swap(held_);
        for (auto &[receiver, event] : held) {
            // Keys go to whatever has the focus when they are delivered (a
            // letter typed into a list moves the focus to the command line).
            const bool key =
                event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
            if (key)
                QCoreApplication::postEvent(this, event.release());
            else if (receiver)
                QCoreApplication::postEvent(receiver, event.release());
        }
        lastPumpMs_ = QDateTime::currentMSecsSinceEpoch();
    }
    const bool result = down_ || pressed_;
    pressed_ = false;
    return result;
}

bool EscapeKeyWatch::event(QEvent *e) {
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
        if (QWidget *focus = QApplication::focusWidget())
            QCoreApplication::sendEvent(focus, e);
        return true;
    }
    return QObject::event(e);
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
    if (polling_ && IsUserInput(t)) {
        // Esc is the cancel of the work; shortcut requests are made again
        // from the key itself when it arrives.
        const bool esc = (t == QEvent::KeyPress || t == QEvent::KeyRelease) &&
                         static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
        if (!esc && t != QEvent::ShortcutOverride && t != QEvent::Shortcut)
            held_.emplace_back(obj, std::unique_ptr<QEvent>(event->clone()));
        return true;
    }
    return QObject::eventFilter(obj, event);
}
