// The margins and header of printed lists ("Print margins and header") and
// the conversion of lengths between tenths of a millimetre and the units
// the user reads (inches when the locale measures in inches, else mm).
#pragma once

#include "platform/core/winmsg.h"
#include "shared/widgets/morvform.h"

#include <string>

class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// True when the user's locale measures in inches.
bool InchUnits();
// "0.79" (inches) or "20.00" (mm) for 200 tenths of a millimetre.
std::string LengthText(int tenthsMm, bool inches);
// The tenths of a millimetre a typed length stands for; no number gives 0.
int LengthOfText(const std::string &text, bool inches);
// A row of `form` for a length: the label, an edit named `name` showing
// `tenthsMm` in the user's unit, and the unit; the edit.
QLineEdit *AddLengthRow(QFormLayout *form, QWidget *parent, const char *name, const QString &label,
                        int tenthsMm, bool inches);

class TMarginsDlg : public tMorvaForm {
    Q_OBJECT
  public:
    explicit TMarginsDlg(QWidget *ownerComponent = nullptr);
    QLineEdit *LeftEdit = nullptr, *RightEdit = nullptr, *TopEdit = nullptr, *BottomEdit = nullptr,
              *HeaderEdit = nullptr, *HeaderTextEdit = nullptr;

    QPushButton *OK = nullptr, *Cancel = nullptr;

    bool CloseQuery() override;

  private:
    bool inches_;
};

// True when closed with OK (the settings are then written).
bool ShowMarginsDialog(HWND owner);
