// The program's cursor and the Esc key state (see appcursor.h).
#include "platform/ui/appcursor.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace {

// The cursor id last set through SetAppCursor, 0 for none. It is kept apart from Qt's cursor
// because several ids can share one shape, so the id cannot be read back from the shape.
uint16_t remembered = 0;
// Qt stacks override cursors. This flag keeps at most one entry of ours on the stack, so a single
// restore undoes any number of SetAppCursor calls.
bool overrideSet = false;
bool escapeDown = false;

Qt::CursorShape ShapeOf(uint16_t id) {
    switch (id) {
    case IDC_IBEAM:
        return Qt::IBeamCursor;
    case IDC_WAIT:
        return Qt::WaitCursor;
    case IDC_CROSS:
        return Qt::CrossCursor;
    case IDC_UPARROW:
        return Qt::UpArrowCursor;
    case IDC_SIZENWSE:
        return Qt::SizeFDiagCursor;
    case IDC_SIZENESW:
        return Qt::SizeBDiagCursor;
    case IDC_SIZEWE:
        return Qt::SizeHorCursor;
    case IDC_SIZENS:
        return Qt::SizeVerCursor;
    case IDC_SIZEALL:
        return Qt::SizeAllCursor;
    case IDC_NO:
        return Qt::ForbiddenCursor;
    case IDC_HAND:
        return Qt::PointingHandCursor;
    case IDC_APPSTARTING:
        return Qt::BusyCursor;
    case IDC_HELP:
        return Qt::WhatsThisCursor;
    default:
        return Qt::ArrowCursor;
    }
}

class EscapeTracker : public QObject {
  protected:
    bool eventFilter(QObject *obj, QEvent *event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        // Qt sends ShortcutOverride before it looks for a shortcut. If a shortcut takes Esc, no
        // KeyPress follows, so both events must set the flag.
        case QEvent::ShortcutOverride:
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
                escapeDown = true;
            break;
        case QEvent::KeyRelease:
            // A held key can produce auto-repeat releases. Counting them would clear the flag
            // while the key is still down.
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
                !static_cast<QKeyEvent *>(event)->isAutoRepeat())
                escapeDown = false;
            break;
        // Once another program has the focus, the real release goes there, and the flag would stay
        // set.
        case QEvent::ApplicationDeactivate:
            escapeDown = false;
            break;
        default:
            break;
        }
        return QObject::eventFilter(obj, event);
    }
};

} // namespace

void SetAppCursor(uint16_t id) {
    if (id == IDC_ARROW) {
        if (overrideSet)
            QGuiApplication::restoreOverrideCursor();
        overrideSet = false;
        remembered = 0;
        return;
    }
    const QCursor cursor(ShapeOf(id));
    if (overrideSet) {
        QGuiApplication::changeOverrideCursor(cursor);
    } else {
        QGuiApplication::setOverrideCursor(cursor);
        overrideSet = true;
    }
    remembered = id;
}

uint16_t AppCursor() {
    return remembered;
}

bool EscapeKeyDown() {
    return escapeDown;
}

void TrackEscapeKey() {
    // The application object owns the tracker and deletes it. The QPointer then turns null, so a
    // later application object can get a tracker of its own, while repeated calls under one
    // application install only one.
    static QPointer<EscapeTracker> tracker;
    if (tracker || !QCoreApplication::instance())
        return;
    tracker = new EscapeTracker;
    tracker->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(tracker);
}

bool EscapeDownFor(QWidget *owner) {
    if (!escapeDown)
        return false;
    // The comparison is between top-level windows, so `owner` may be any child widget of the
    // active window.
    return !owner || owner->window() == QApplication::activeWindow();
}
