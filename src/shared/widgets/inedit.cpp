// In-place edit (see inedit.h).
#include "shared/widgets/inedit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

// A line edit that starts hidden and, once shown, turns the keys that leave it and the loss of
// focus into a question to its owner. Keys pass from event, which catches Tab before Qt moves the
// focus, to keyPressEvent, which either lets QLineEdit edit the text or asks GoingOff with a
// reason. If the owner agrees the edit hides; if not it beeps and stays open. entered_ marks a
// visit not yet ended, so one visit is not closed twice.
TInEdit::TInEdit(QWidget *parent) : QLineEdit(parent) {
    hide();
}

// With no handler set, allow stays true and the exit goes through.
bool TInEdit::GoingOff(TGoingOffReason reason) {
    bool allow = true;
    if (OnGoingOff)
        OnGoingOff(this, reason, text(), allow);
    return allow;
}

bool TInEdit::event(QEvent *e) {
    // Tab and Shift+Tab leave the edit with a reason instead of moving the focus.
    if (e->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(e);
        if (ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab) {
            keyPressEvent(ke);
            return true;
        }
    }
    return QLineEdit::event(e);
}

void TInEdit::keyPressEvent(QKeyEvent *e) {
    const Qt::KeyboardModifiers mods =
        e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    int reason = -1;
    switch (e->key()) {
    case Qt::Key_Left:
        if (mods == Qt::NoModifier && cursorPosition() == 0 && !hasSelectedText())
            reason = goLeft;
        break;
    case Qt::Key_Right:
        if (mods == Qt::NoModifier && cursorPosition() == text().size() && !hasSelectedText())
            reason = goRight;
        break;
    case Qt::Key_Up:
        reason = goUp;
        break;
    case Qt::Key_Down:
        reason = goDown;
        break;
    case Qt::Key_Tab:
        reason = (mods & Qt::ShiftModifier) ? goShiftTab : goTab;
        break;
    case Qt::Key_Backtab:
        reason = goShiftTab;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        reason = goEnter;
        break;
    case Qt::Key_Escape:
        reason = goEsc;
        break;
    case Qt::Key_PageUp:
        reason = goPgUp;
        break;
    case Qt::Key_PageDown:
        reason = goPgDn;
        break;
    case Qt::Key_Home:
        if (mods & Qt::ControlModifier)
            reason = goCtrlHome;
        break;
    case Qt::Key_End:
        if (mods & Qt::ControlModifier)
            reason = goCtrlEnd;
        break;
    default:
        break;
    }
    // Plain Home, or Left inside the text, leaves reason at -1 and is ordinary editing.
    if (reason < 0) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    e->accept();
    if (!GoingOff(static_cast<TGoingOffReason>(reason))) {
        QApplication::beep();
        return;
    }
    // Cleared before hide() and setFocus(): both can take the focus away, and focusOutEvent would
    // then report goFocusLost on top of the reason already given.
    entered_ = false;
    if (reason == goEsc)
        QApplication::beep();
    hide();
    if (parentWidget())
        parentWidget()->setFocus();
}

void TInEdit::focusInEvent(QFocusEvent *e) {
    QLineEdit::focusInEvent(e);
    entered_ = true;
}

void TInEdit::focusOutEvent(QFocusEvent *e) {
    QLineEdit::focusOutEvent(e);
    if (!entered_)
        return;
    if (GoingOff(goFocusLost)) {
        entered_ = false;
        hide();
    } else {
        QApplication::beep();
        // The focus is taken back from the event loop, once the focus change in progress has
        // finished.
        QTimer::singleShot(0, this, [this] { setFocus(); });
    }
}
