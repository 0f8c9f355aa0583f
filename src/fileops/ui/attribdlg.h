// The dialog of the attributes command: the date and time to set, recursion,
// and the four attributes as three-state boxes (gray = unchanged).
#pragma once

#include "fileops/attrib.h"
#include "shared/widgets/morvform.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TATTRIBDLG : public tMorvaForm {
    Q_OBJECT
  public:
    explicit TATTRIBDLG(QWidget *ownerComponent = nullptr);

    QCheckBox *AttrChangeDate;
    QLabel *DateLabel, *TimeLabel;
    QLineEdit *AttrDate, *AttrTime;
    QPushButton *AttrCurrent;
    QCheckBox *AttribRecurse;
    QCheckBox *aArchive, *rReadonly, *hHidden, *sSystem;
    QLabel *ReadOnlyNote;
    QPushButton *OkBtn, *CancelBtn;

    // Shows the switches; after OK, Collect reads them back.
    void Present(const AttributeSwitches &sw);
    void Collect(AttributeSwitches &sw);

  protected:
    bool eventFilter(QObject *obj, QEvent *event) override;

  private:
    void ChangeDateClick();
    void CurrentClick();
};

// Runs the dialog over `owner`; 1 OK (the switches filled), 2 Cancel.
int ShowAttributesDialog(HWND owner, AttributeSwitches &sw);
// The date and time texts the dialog remembers for the program run.
void ForgetAttributeDialogTexts();
