// The permissions dialog of a connection panel (TChmodForm): the nine Unix
// permission bits as check boxes in three groups; for several entries each
// box can also stay gray, which keeps every entry's own bit.
#pragma once

#include "shared/widgets/morvform.h"

class QPushButton;
class TMyCheckBox;

class TChmodForm : public tMorvaForm {
    Q_OBJECT
  public:
    explicit TChmodForm(QWidget *ownerComponent = nullptr);

    // The box of bit 8 (owner read) down to bit 0 (other execute) at
    // index 8 - bit.
    TMyCheckBox *Boxes[9] = {};
    QPushButton *OkBtn, *CancelBtn;
};

// Runs the dialog over `owner`. A `mask` of -1 starts every box gray and
// three-state; any other mask checks its set bits in two-state boxes. On
// OK `mask` gets the checked boxes and `grayMask` the gray ones. 1 OK, 2
// Cancel.
int ShowChmodDialog(HWND owner, int &mask, int &grayMask);
