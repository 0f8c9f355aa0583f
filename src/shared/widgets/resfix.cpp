// Resolution fix for edit heights (see resfix.h).
#include "shared/widgets/resfix.h"

#include <QLineEdit>
#include <QWidget>

void TResolutionFix::Apply(QWidget *form, int screenDpi) const {
    int dpi = screenDpi > 0 ? screenDpi : form->logicalDpiY();
    if (dpi == DesignRes || dpi <= 0)
        return;
    for (QLineEdit *edit : form->findChildren<QLineEdit *>()) {
        if (edit->testAttribute(Qt::WA_SetFont))
            continue; // an edit with its own font keeps its height
        // Rounded like MulDiv: (h * design + dpi / 2) / dpi.
        int h = (edit->height() * DesignRes + dpi / 2) / dpi;
        edit->resize(edit->width(), h);
    }
}
