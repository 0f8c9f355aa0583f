// Input dialog with one line of text and up to three check boxes. Returns 1
// for OK (the text then holds the input) or 2; the check box states are
// written back whatever the answer.
#pragma once

#include "shared/widgets/morvform.h"
#include "shared/widgets/resfix.h"

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QCheckBox;

class TCheckEditBox : public tMorvaForm {
    Q_OBJECT
  public:
    explicit TCheckEditBox(QWidget *ownerComponent = nullptr);

    QLabel *InfoText = nullptr;
    QLineEdit *Edit1 = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox3 = nullptr;
    QPushButton *BtnOK = nullptr, *BtnTree = nullptr, *BtnCancel = nullptr;
    // Edit heights for the screen's resolution, fixed once the form is built.
    TResolutionFix ResolutionFix1;

    void CallTree();

  protected:
    bool eventFilter(QObject *obj, QEvent *event) override;
};

// A null caption hides that box (its state is left alone).
int ShowCheckEditBox(HWND ownerWnd, const std::string &prompt, const std::string &caption,
                     const char *check1, const char *check2, const char *check3, bool &state1,
                     bool &state2, bool &state3, std::string &text, bool tree);
int ShowInputWithOption(HWND ownerWnd, const std::string &prompt, const std::string &caption,
                        const std::string &check1, bool &state1, std::string &text, bool tree);
int ShowInputWithTwoOptions(HWND ownerWnd, const std::string &prompt, const std::string &caption,
                            const std::string &check1, const std::string &check2, bool &state1,
                            bool &state2, std::string &text, bool tree);
