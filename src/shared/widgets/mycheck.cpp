// Three-state check box (see mycheck.h).
#include "shared/widgets/mycheck.h"

void TMyCheckBox::nextCheckState() {
    switch (checkState()) {
    case Qt::Unchecked:
        setCheckState(Qt::Checked);
        break;
    case Qt::Checked:
        // A box switched out of three-state mode while grey lands in default, so its next click
        // clears it.
        setCheckState(isTristate() ? Qt::PartiallyChecked : Qt::Unchecked);
        break;
    default:
        setCheckState(Qt::Unchecked);
        break;
    }
}
