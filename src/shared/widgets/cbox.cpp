// Combo box with close-up and right-button events (see cbox.h).
#include "shared/widgets/cbox.h"

#include <QMouseEvent>

// Passes two combo box events to optional callbacks: the list's closing, once the base class has
// hidden it, and a right-button release, before the base class handles it.
void TMyComboBox::hidePopup() {
    QComboBox::hidePopup();
    if (OnCloseup)
        OnCloseup(this);
}

void TMyComboBox::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::RightButton && OnRButtonUp) {
        TWMMouse m;
        m.Msg = WM_RBUTTONUP;
        m.XPos = e->position().toPoint().x();
        m.YPos = e->position().toPoint().y();
        OnRButtonUp(this, m);
    }
    QComboBox::mouseReleaseEvent(e);
}
