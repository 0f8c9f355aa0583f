// The permissions dialog (see chmoddlg.h).
#include "remote/ui/chmoddlg.h"

#include "shared/widgets/mycheck.h"
#include "shared/widgets/translat.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Shows nine permission bits as check boxes and turns the user's choice into two bit masks. The
// constructor lays the boxes out by group and stores them from the highest bit down, and
// `ShowChmodDialog` relies on that order both to fill and to read them. One entry uses two-state
// boxes, several entries use three-state ones that start gray.
TChmodForm::TChmodForm(QWidget *ownerComponent) : tMorvaForm(ownerComponent) {
    setObjectName("TChmodForm");
    setWindowTitle("Change attributes");
    HelpContext = 560;
    Translate1->Tag = 5040;
    auto *groups = new QHBoxLayout;
    const char *titles[3] = {"&Owner", "&Group", "&World (Other)"};
    const char *names[3] = {"Read", "Write", "Execute"};
    for (int g = 0; g < 3; ++g) {
        auto *box = new QGroupBox(titles[g], this);
        auto *column = new QVBoxLayout(box);
        for (int k = 0; k < 3; ++k) {
            // Group 1 (Group), row 2 (Execute) gives index 5, which is bit 3 (octal 010) and the
            // object name "Bit3".
            const int index = g * 3 + k;
            auto *check = new TMyCheckBox(names[k], box);
            check->setObjectName(QString("Bit%1").arg(8 - index));
            column->addWidget(check);
            Boxes[index] = check;
        }
        groups->addWidget(box);
    }
    OkBtn = new QPushButton("Ok", this);
    OkBtn->setObjectName("OkBtn");
    OkBtn->setDefault(true);
    OkBtn->setAutoDefault(true);
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setObjectName("CancelBtn");
    CancelBtn->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    auto *all = new QVBoxLayout(this);
    all->addLayout(groups);
    all->addWidget(new QLabel("(gray = unchanged, checked = set attribute)", this));
    all->addLayout(buttons);
    SetButtonResult(OkBtn, mrOk);
    SetButtonResult(CancelBtn, mrCancel);
    Translate1->Loaded();
}

int ShowChmodDialog(HWND owner, int &mask, int &grayMask) {
    TChmodForm form;
    const bool several = mask == -1;
    for (int index = 0; index < 9; ++index) {
        TMyCheckBox *box = form.Boxes[index];
        const int bit = 8 - index;
        // Two-state boxes cannot return to gray, so `grayMask` comes back as 0 for a single entry.
        box->setTristate(several);
        // The shift binds before the `&`: octal 644 checks bits 8, 7, 5 and 2.
        box->setCheckState(several                  ? Qt::PartiallyChecked
                           : (mask >> bit & 1) != 0 ? Qt::Checked
                                                    : Qt::Unchecked);
    }
    if (form.ShowModalOver(owner) != mrOk)
        return 2;
    // Cleared only after OK, so Cancel leaves the caller's values untouched.
    mask = 0;
    grayMask = 0;
    for (int index = 0; index < 9; ++index) {
        // A bit in neither mask is to be cleared. With owner write checked, owner execute
        // unchecked and the rest gray, `mask` is octal 200 and `grayMask` octal 477.
        const Qt::CheckState state = form.Boxes[index]->checkState();
        if (state == Qt::Checked)
            mask |= 1 << (8 - index);
        else if (state == Qt::PartiallyChecked)
            grayMask |= 1 << (8 - index);
    }
    return 1;
}
