// Flat speed button with hot tracking (see myspeed.h).
#include "shared/widgets/myspeed.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace {
// Shared by all buttons: holding one pointer here is what keeps at most one button hot.
QPointer<TMySpeedButton> hot;
QTimer *HotTimer() {
    // qApp owns the timer, so the QPointer turns null if the application object deletes it, and
    // the next call builds a new one.
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(qApp);
        timer->setInterval(50);
        QObject::connect(timer, &QTimer::timeout, [] {
            // Polls the global cursor position, so a button goes flat even when no further mouse
            // event reaches it.
            if (hot && !hot->rect().contains(hot->mapFromGlobal(QCursor::pos()))) {
                TMySpeedButton *was = hot;
                hot = nullptr;
                was->update();
                timer->stop();
            } else if (!hot) {
                timer->stop();
            }
        });
    }
    return timer;
}
} // namespace

TMySpeedButton::TMySpeedButton(QWidget *parent) : QToolButton(parent) {
    // Without tracking, Qt sends move events only while a mouse button is held, and hovering would
    // not reach mouseMoveEvent.
    setMouseTracking(true);
}

TMySpeedButton::~TMySpeedButton() {
    if (hot == this) {
        HotTimer()->stop();
        hot = nullptr;
    }
}

void TMySpeedButton::SetFlatButton(bool flat) {
    flat_ = flat;
    if (isVisible())
        repaint();
}

bool TMySpeedButton::IsHot() const {
    return hot == this;
}

void TMySpeedButton::paintEvent(QPaintEvent *e) {
    QToolButton::paintEvent(e);
    bool leftHeld = QApplication::mouseButtons() & Qt::LeftButton;
    // A held left button hides the frame even on the hot button, unless that button is itself down
    // or checked.
    if (flat_ && !isDown() && !isChecked() && (!IsHot() || leftHeld)) {
        // Cover the 3D frame with the face colour.
        QPainter p(this);
        QColor face = palette().color(QPalette::Button);
        p.fillRect(0, 0, width(), 2, face);
        p.fillRect(0, height() - 2, width(), 2, face);
        p.fillRect(0, 0, 2, height(), face);
        p.fillRect(width() - 2, 0, 2, height(), face);
    }
}

void HotTrackSpeedButton(TMySpeedButton *button) {
    if (hot == button)
        return;
    TMySpeedButton *was = hot;
    hot = button;
    if (was)
        was->update();
    // A null button just clears the hot one; the timer started below then stops itself at its next
    // tick.
    if (button)
        button->update();
    HotTimer()->start();
}

TMySpeedButton *HotSpeedButton() {
    return hot;
}

void TMySpeedButton::mouseMoveEvent(QMouseEvent *e) {
    QToolButton::mouseMoveEvent(e);
    if (flat_ && !isDown())
        HotTrackSpeedButton(this);
}

void TMySpeedButton::enterEvent(QEnterEvent *e) {
    QToolButton::enterEvent(e);
    if (flat_ && !isDown())
        HotTrackSpeedButton(this);
}
