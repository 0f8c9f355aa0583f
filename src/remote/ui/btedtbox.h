// The copy-to-server box (TButtonEditBox): a one-line input for the target
// of a copy on a server, with a button that picks another stored session
// as the server to copy to.
#pragma once

#include "shared/widgets/morvform.h"

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

class TButtonEditBox : public tMorvaForm {
    Q_OBJECT
  public:
    explicit TButtonEditBox(QWidget *ownerComponent = nullptr);

    QLabel *InfoText, *SessionName;
    QLineEdit *Input1;
    QPushButton *Button3, *OK, *Cancel;

  private:
    // The session list; a chosen session's name goes to the label, its
    // remote folder into the line.
    void Button3Click();
};

// The box over `owner`: `prompt` above the line holding `text`, `caption`
// as its title, `session` beside the button. IDOK or IDCANCEL; text and
// session come back in either case.
int ShowCopyToServerBox(HWND owner, const std::string &prompt, const std::string &caption,
                        std::string &session, std::string &text);
