// Resolution fix for edit heights (see resfix.h).
#include "shared/widgets/resfix.h"

#include "shared/widgets/morvform.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

#include <algorithm>

void TResolutionFix::Apply(QWidget *form, int screenDpi) const {
    int dpi = screenDpi > 0 ? screenDpi : form->logicalDpiY();
    if (dpi == DesignRes || dpi <= 0)
        return;
    for (QLineEdit *edit : form->findChildren<QLineEdit *>()) {
        // the edit of a combo box or spin box is a part of that control
        QWidget *owner = edit->parentWidget();
        if (qobject_cast<QComboBox *>(owner) || qobject_cast<QAbstractSpinBox *>(owner))
            continue;
        if (edit->testAttribute(Qt::WA_SetFont))
            continue; // an edit with its own font keeps its height
        // Rounded like MulDiv: (h * design + dpi / 2) / dpi.
        int h = (edit->height() * DesignRes + dpi / 2) / dpi;
        if (PlacedByLayout(edit)) {
            // Qt sizes a laid-out edit from its font; it never becomes lower
            // than its text needs.
            edit->setFixedHeight(std::max(h, edit->minimumSizeHint().height()));
        } else {
            edit->resize(edit->width(), h);
        }
    }
}
